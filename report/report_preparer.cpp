// Placing bands on pages.
//
// Every page: the report title (first page only), the page header and the
// column header from the top margin down, then data lines while they fit
// above the page footer, which sits on the bottom margin. A data line that
// does not fit starts a new page; a line taller than a whole page is placed
// alone rather than never.
//
// A slice stops only between two records of a data band: the page being
// built, the line number and the place on the page stay in the walk, and the
// record to place next is kept as a bookmark.
#include "report/report_preparer.h"

#include <ctime>
#include <exception>
#include <optional>
#include <stdexcept>

#include "dataset_base/dataset.h"
#include "dataset_base/date_time.h"
#include "platform/format_settings.h"
#include "report/report_fonts.h"
#include "report/text_expression.h"

namespace report {
namespace {

std::string TodayText() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::optional<host::TDateTime> today =
      host::EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return today ? host::DateToText(*today, platform::CurrentFormatSettings()) : std::string();
}

struct CompiledBand {
  const Band* band = nullptr;
  std::vector<CompiledText> texts;  // one per object
};

// A data band's dataset while the band is walked: its controls disabled and
// the record it was on, to which it goes back at the end.
class DatasetHold {
 public:
  explicit DatasetHold(host::TDataSet* dataset) : dataset_(dataset), where_(dataset->GetBookmark()) {
    dataset_->DisableControls();
  }
  ~DatasetHold() {
    try {
      if (!where_.empty() && dataset_->Active()) dataset_->GotoBookmark(where_);
    } catch (const std::exception&) {
      // The record went while the report was read: stay where the walk ended.
    }
    dataset_->EnableControls();
  }
  DatasetHold(const DatasetHold&) = delete;
  DatasetHold& operator=(const DatasetHold&) = delete;

  host::TDataSet* Dataset() const { return dataset_; }

 private:
  host::TDataSet* dataset_;
  host::TBookmark where_;  // the record before the walk; empty: none
};

}  // namespace

class ReportPreparer::Walk {
 public:
  Walk(ReportTemplate report, const PrepareOptions& options)
      : report_(std::move(report)),
        date_(options.date_text.empty() ? TodayText() : options.date_text),
        page_limit_(options.page_limit) {}

  bool Compile(const DatasetMap& datasets, std::string* error) {
    for (const Band& band : report_.bands) {
      CompiledBand compiled{&band, {}};
      for (const TextObject& object : band.objects) {
        CompiledText text;
        std::string fault;
        if (!CompileText(object.text, band.dataset, datasets, &text, &fault)) {
          *error = std::string(BandKindName(band.kind)) + " band: " + fault;
          return false;
        }
        compiled.texts.push_back(std::move(text));
      }
      if (band.kind == BandKind::kMasterData) {
        auto found = datasets.find(band.dataset);
        if (found == datasets.end() || found->second == nullptr) {
          *error = "data band: there is no dataset \"" + band.dataset + "\"";
          return false;
        }
        if (!found->second->Active()) {
          *error = "data band: the dataset \"" + band.dataset + "\" is not open";
          return false;
        }
        data_sets_.push_back(found->second);
      }
      bands_.push_back(std::move(compiled));
    }
    return true;
  }

  // Goes on with the bands from where the last slice stopped; true when the
  // report is complete, false when out_of_time stopped it between records.
  bool Run(const platform::OutOfTime& out_of_time) {
    if (!started_) {
      result_.title = report_.title;
      result_.page = report_.page;
      StartPage();
      started_ = true;
    }
    for (; band_ < bands_.size(); ++band_) {
      const CompiledBand& band = bands_[band_];
      if (band.band->kind != BandKind::kMasterData) continue;
      if (!full_ && !PrintDataBand(band, data_sets_[data_band_], out_of_time)) return false;
      ++data_band_;
    }
    FinishPage();
    return true;
  }

  PreparedReport TakeResult() { return std::move(result_); }

 private:
  double FooterHeight() const {
    double height = 0;
    for (const CompiledBand& band : bands_) {
      if (band.band->kind == BandKind::kPageFooter) height += band.band->height_mm;
    }
    return height;
  }
  double DataBottom() const {
    return report_.page.height_mm - report_.page.bottom_mm - FooterHeight();
  }

  void StartPage() {
    result_.pages.emplace_back();
    y_ = report_.page.top_mm;
    lines_on_page_ = 0;
    const bool first = result_.pages.size() == 1;
    for (BandKind kind : {BandKind::kReportTitle, BandKind::kPageHeader, BandKind::kColumnHeader}) {
      if (kind == BandKind::kReportTitle && !first) continue;
      for (const CompiledBand& band : bands_) {
        if (band.band->kind == kind) Place(band, y_, 0);
      }
    }
  }

  void FinishPage() {
    double y = DataBottom();
    for (const CompiledBand& band : bands_) {
      if (band.band->kind == BandKind::kPageFooter) {
        Place(band, y, 0);
        y += band.band->height_mm;
      }
    }
  }

  // Places the band's records from the first, or from the one the last
  // slice stopped before; false when out_of_time stopped it.
  bool PrintDataBand(const CompiledBand& band, host::TDataSet* dataset, const platform::OutOfTime& out_of_time) {
    if (!hold_) {
      hold_.emplace(dataset);
      line_ = 0;
      dataset->First();
    } else {
      // Others may have used the dataset between slices: even on the same
      // record, a Last() leaves it at its end.
      if (!dataset->Active()) throw std::runtime_error("the dataset \"" + band.band->dataset + "\" was closed");
      dataset->GotoBookmark(next_record_);
    }
    platform::LongestPiece longest_record;
    while (!dataset->Eof()) {
      longest_record.Start();
      ++line_;
      if (lines_on_page_ > 0 && y_ + band.band->height_mm > DataBottom()) {
        if (page_limit_ > 0 && static_cast<int>(result_.pages.size()) >= page_limit_) {
          full_ = true;
          break;
        }
        FinishPage();
        StartPage();
      }
      Place(band, y_, line_);
      ++lines_on_page_;
      ++result_.data_lines;
      dataset->Next();
      if (!dataset->Eof() && out_of_time(longest_record.End())) {
        next_record_ = dataset->GetBookmark();
        return false;
      }
    }
    hold_.reset();
    return true;
  }

  // Puts one band at top on the current page; y_ moves below it unless it
  // is a footer.
  void Place(const CompiledBand& compiled, double top, int line) {
    const Band& band = *compiled.band;
    const PageSetup& page = report_.page;
    PreparedBand placed;
    placed.kind = band.kind;
    placed.top_mm = top;
    placed.height_mm = band.height_mm;
    placed.line = line;
    bool highlighted = false;
    if (band.kind == BandKind::kMasterData && band.highlight.rows != HighlightRows::kNone) {
      highlighted = (line % 2 == 1) == (band.highlight.rows == HighlightRows::kOdd);
    }
    if (highlighted) {
      placed.has_background = true;
      placed.background = band.highlight.fill;
    }
    TextContext context{line, static_cast<int>(result_.pages.size()), &date_};
    for (std::size_t i = 0; i < band.objects.size(); ++i) {
      const TextObject& object = band.objects[i];
      EvaluatedText value = EvaluateText(compiled.texts[i], object.number_format, context);
      PreparedItem item;
      item.left_mm = page.left_mm + object.left_mm;
      item.top_mm = top + object.top_mm;
      item.width_mm = object.width_mm;
      item.height_mm = object.height_mm;
      item.text = std::move(value.text);
      item.numeric = value.numeric;
      item.number = value.number;
      item.number_format = object.number_format;
      item.style = object.style;
      item.style.font_family = ReportFontFamily(
          object.style.font_family.empty() ? page.font_family : object.style.font_family);
      if (object.style.font_size_pt <= 0) item.style.font_size_pt = page.font_size_pt;
      if (highlighted) item.style.color = band.highlight.color;
      placed.items.push_back(std::move(item));
    }
    result_.pages.back().bands.push_back(std::move(placed));
    if (band.kind != BandKind::kPageFooter) y_ = top + band.height_mm;
  }

  const ReportTemplate report_;  // bands_ point into it
  const std::string date_;
  const int page_limit_;
  std::vector<CompiledBand> bands_;
  std::vector<host::TDataSet*> data_sets_;  // one per data band, in band order
  PreparedReport result_;
  bool started_ = false;   // the first page is begun
  bool full_ = false;      // the page limit stopped the walk
  std::size_t band_ = 0;   // the band being worked on
  std::size_t data_band_ = 0;  // data bands before band_
  std::optional<DatasetHold> hold_;  // while a data band is walked
  host::TBookmark next_record_;      // the record a stopped walk places next
  double y_ = 0;           // where the next band goes on the current page
  int line_ = 0;           // lines of the data band being printed
  int lines_on_page_ = 0;  // data lines on the current page
};

std::unique_ptr<ReportPreparer> ReportPreparer::Start(const ReportTemplate& report, const DatasetMap& datasets,
                                                      const PrepareOptions& options, std::string* error) {
  std::unique_ptr<ReportPreparer> preparer(new ReportPreparer());
  preparer->walk_ = std::make_unique<Walk>(report, options);
  if (!preparer->walk_->Compile(datasets, error)) return nullptr;
  return preparer;
}

ReportPreparer::~ReportPreparer() = default;

platform::SliceProgress ReportPreparer::Continue(const platform::OutOfTime& out_of_time, std::string* error) {
  try {
    return walk_->Run(out_of_time) ? platform::SliceProgress::kDone : platform::SliceProgress::kMore;
  } catch (const std::exception& raised) {
    *error = std::string("reading the report's data failed: ") + raised.what();
    walk_.reset();  // gives the datasets back
    return platform::SliceProgress::kFailed;
  }
}

PreparedReport ReportPreparer::TakeResult() { return walk_->TakeResult(); }

bool PrepareReport(const ReportTemplate& report, const DatasetMap& datasets,
                   const PrepareOptions& options, PreparedReport* result, std::string* error) {
  std::unique_ptr<ReportPreparer> preparer = ReportPreparer::Start(report, datasets, options, error);
  if (!preparer || preparer->Continue(platform::NeverOutOfTime, error) != platform::SliceProgress::kDone) {
    return false;
  }
  *result = preparer->TakeResult();
  return true;
}

}  // namespace report
