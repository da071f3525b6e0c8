// Placing bands on pages.
//
// Every page: the report title (first page only), the page header and the
// column header from the top margin down, then data lines while they fit
// above the page footer, which sits on the bottom margin. A data line that
// does not fit starts a new page; a line taller than a whole page is placed
// alone rather than never.
#include "report/report_preparer.h"

#include <ctime>
#include <exception>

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

class Preparer {
 public:
  Preparer(const ReportTemplate& report, const PrepareOptions& options)
      : report_(report),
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

  void Run(PreparedReport* result) {
    result_ = result;
    result_->title = report_.title;
    result_->page = report_.page;
    StartPage();
    std::size_t data_band = 0;
    for (const CompiledBand& band : bands_) {
      if (band.band->kind == BandKind::kMasterData && !full_) {
        PrintDataBand(band, data_sets_[data_band]);
      }
      if (band.band->kind == BandKind::kMasterData) ++data_band;
    }
    FinishPage();
  }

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
    result_->pages.emplace_back();
    y_ = report_.page.top_mm;
    lines_on_page_ = 0;
    const bool first = result_->pages.size() == 1;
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

  void PrintDataBand(const CompiledBand& band, host::TDataSet* dataset) {
    host::TBookmark where = dataset->GetBookmark();
    dataset->DisableControls();
    struct Restore {
      host::TDataSet* dataset;
      host::TBookmark& where;
      ~Restore() {
        try {
          if (!where.empty()) dataset->GotoBookmark(where);
        } catch (const std::exception&) {
          // The record went while the report was read: stay where the walk ended.
        }
        dataset->EnableControls();
      }
    } restore{dataset, where};
    line_ = 0;
    dataset->First();
    while (!dataset->Eof()) {
      ++line_;
      if (lines_on_page_ > 0 && y_ + band.band->height_mm > DataBottom()) {
        if (page_limit_ > 0 && static_cast<int>(result_->pages.size()) >= page_limit_) {
          full_ = true;
          return;
        }
        FinishPage();
        StartPage();
      }
      Place(band, y_, line_);
      ++lines_on_page_;
      ++result_->data_lines;
      dataset->Next();
    }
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
    TextContext context{line, static_cast<int>(result_->pages.size()), &date_};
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
    result_->pages.back().bands.push_back(std::move(placed));
    if (band.kind != BandKind::kPageFooter) y_ = top + band.height_mm;
  }

  const ReportTemplate& report_;
  const std::string date_;
  const int page_limit_;
  bool full_ = false;  // the page limit stopped the walk
  std::vector<CompiledBand> bands_;
  std::vector<host::TDataSet*> data_sets_;  // one per data band, in band order
  PreparedReport* result_ = nullptr;
  double y_ = 0;           // where the next band goes on the current page
  int line_ = 0;           // lines of the data band being printed
  int lines_on_page_ = 0;  // data lines on the current page
};

}  // namespace

bool PrepareReport(const ReportTemplate& report, const DatasetMap& datasets,
                   const PrepareOptions& options, PreparedReport* result, std::string* error) {
  Preparer preparer(report, options);
  if (!preparer.Compile(datasets, error)) return false;
  PreparedReport prepared;
  try {
    preparer.Run(&prepared);
  } catch (const std::exception& raised) {
    *error = std::string("reading the report's data failed: ") + raised.what();
    return false;
  }
  *result = std::move(prepared);
  return true;
}

}  // namespace report
