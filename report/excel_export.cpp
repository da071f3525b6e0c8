// Excel through libxlsxwriter, in its constant-memory mode (rows go to the
// file in order, so a long report costs one row of memory).
#include "report/excel_export.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <xlsxwriter.h>

#include "report/band_text.h"

namespace report {
namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kMmPerCharacter = 1.9;  // Excel's column width unit in the default font
constexpr lxw_row_t kMaximumRows = 1'048'576;
constexpr std::size_t kMaximumPageBreaks = 1023;  // Excel keeps no more
// About what packing a workbook of a million rows takes.
constexpr std::chrono::seconds kPackingTime{5};

// Left edges rounded to 0.1 mm, so objects meant to line up share a column.
long ColumnKey(double left_mm) { return std::lround(left_mm * 10); }

// "%.2f" -> "0.00", "%d" -> "0"; anything else keeps Excel's general form.
std::string ExcelNumberFormat(const std::string& pattern) {
  if (pattern == "%d") return "0";
  if (pattern.size() >= 4 && pattern.rfind("%.", 0) == 0 && pattern.back() == 'f') {
    const std::string digits = pattern.substr(2, pattern.size() - 3);
    if (!digits.empty() && digits.size() <= 2 &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      const int places = std::stoi(digits);
      return places == 0 ? "0" : "0." + std::string(static_cast<std::size_t>(places), '0');
    }
  }
  return "";
}

// libxlsxwriter reads colour 0 as "not set"; its black is out of the RGB range.
lxw_color_t ExcelColor(Rgb rgb) { return rgb == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : rgb; }

// A cell's look: its text's, and the number format of a number.
struct CellStyle {
  TextStyle text;  // an empty font family: a blank cell with a background only
  std::string number_format;

  bool operator<(const CellStyle& other) const {
    if (text.Key() != other.text.Key()) return text.Key() < other.text.Key();
    return number_format < other.number_format;
  }
};

class Formats {
 public:
  explicit Formats(lxw_workbook* workbook) : workbook_(workbook) {}
  lxw_format* Get(const CellStyle& style) {
    auto found = formats_.find(style);
    if (found != formats_.end()) return found->second;
    lxw_format* format = workbook_add_format(workbook_);
    const TextStyle& text = style.text;
    if (!text.font_family.empty()) {
      format_set_font_name(format, text.font_family.c_str());
      format_set_font_size(format, text.font_size_pt);
      format_set_font_color(format, ExcelColor(text.color));
      if (text.bold) format_set_bold(format);
      if (text.italic) format_set_italic(format);
      format_set_align(format, text.alignment == Alignment::kCenter  ? LXW_ALIGN_CENTER
                               : text.alignment == Alignment::kRight ? LXW_ALIGN_RIGHT
                                                                      : LXW_ALIGN_LEFT);
      format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
    }
    if (text.filled) {
      format_set_pattern(format, LXW_PATTERN_SOLID);
      format_set_bg_color(format, ExcelColor(text.fill));
    }
    if (!style.number_format.empty()) format_set_num_format(format, style.number_format.c_str());
    formats_.emplace(style, format);
    return format;
  }

 private:
  lxw_workbook* workbook_;
  std::map<CellStyle, lxw_format*> formats_;
};

std::string LxwError(const char* what, lxw_error code) {
  return std::string("Excel: ") + what + ": " + lxw_strerror(code);
}

// Pass 0 collects the columns (every distinct left edge of a text, left to
// right); pass 1 writes a row for every band.
class ExcelWriter : public PageWriter {
 public:
  ExcelWriter(const PreparedReport& report, const std::string& path) : report_(report), path_(path) {}
  ~ExcelWriter() override {
    if (closing_.joinable()) closing_.join();
    if (workbook_ != nullptr) lxw_workbook_free(workbook_);
  }

  bool Begin(std::string*) override { return true; }
  int Passes() const override { return 2; }
  std::size_t Pages() const override { return report_.pages.size(); }

  bool WritePage(int pass, std::size_t page, std::string* error) override {
    if (pass == 0) {
      for (const PreparedBand& band : report_.pages[page].bands) {
        ++band_count_;
        for (const PreparedItem* item : TextItemsByLeft(band)) lefts_.push_back(ColumnKey(item->left_mm));
      }
      return true;
    }
    if (page > 0 && breaks_.size() < kMaximumPageBreaks) breaks_.push_back(row_);
    for (const PreparedBand& band : report_.pages[page].bands) {
      worksheet_set_row(sheet_, row_, band.height_mm * kPointsPerMm, nullptr);
      // Cells of one column in one band share it: their texts join.
      std::map<lxw_col_t, std::vector<const PreparedItem*>> cells;
      for (const PreparedItem* item : TextItemsByLeft(band)) cells[ColumnOf(item->left_mm)].push_back(item);
      if (band.has_background) {
        CellStyle blank;
        blank.text.filled = true;
        blank.text.fill = band.background;
        for (lxw_col_t column = 0; column < lefts_.size(); ++column) {
          if (cells.count(column) == 0) worksheet_write_blank(sheet_, row_, column, formats_->Get(blank));
        }
      }
      for (const auto& [column, items] : cells) {
        const PreparedItem& first = *items.front();
        CellStyle style{first.style, ""};
        if (band.has_background && !first.style.filled) {
          style.text.filled = true;
          style.text.fill = band.background;
        }
        lxw_error status = LXW_NO_ERROR;
        if (items.size() == 1 && first.numeric) {
          style.number_format = ExcelNumberFormat(first.number_format);
          status = worksheet_write_number(sheet_, row_, column, first.number, formats_->Get(style));
        } else {
          std::string text;
          for (const PreparedItem* item : items) text += (text.empty() ? "" : " ") + item->text;
          status = worksheet_write_string(sheet_, row_, column, text.c_str(), formats_->Get(style));
        }
        if (status != LXW_NO_ERROR) return Close(LxwError("writing a cell failed", status), error);
      }
      ++row_;
    }
    return true;
  }

  bool EndPass(int pass, std::string* error) override {
    if (pass != 0) return true;
    if (band_count_ > kMaximumRows) {
      *error = "Excel: the report's " + std::to_string(band_count_) +
               " lines are more than a worksheet's " + std::to_string(kMaximumRows) + " rows";
      return false;
    }
    std::sort(lefts_.begin(), lefts_.end());
    lefts_.erase(std::unique(lefts_.begin(), lefts_.end()), lefts_.end());

    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    workbook_ = workbook_new_opt(path_.c_str(), &options);
    if (workbook_ == nullptr) {
      *error = "Excel: cannot create the workbook \"" + path_ + "\"";
      return false;
    }
    sheet_ = workbook_add_worksheet(workbook_, "Report");
    formats_ = std::make_unique<Formats>(workbook_);
    const double right_edge = report_.page.width_mm - report_.page.right_mm;
    for (std::size_t i = 0; i < lefts_.size(); ++i) {
      const double next = i + 1 < lefts_.size() ? lefts_[i + 1] / 10.0 : right_edge;
      worksheet_set_column(sheet_, static_cast<lxw_col_t>(i), static_cast<lxw_col_t>(i),
                           std::max(1.0, (next - lefts_[i] / 10.0) / kMmPerCharacter), nullptr);
    }
    worksheet_set_paper(sheet_, 9);  // A4
    worksheet_set_margins(sheet_, report_.page.left_mm / 25.4, report_.page.right_mm / 25.4,
                          report_.page.top_mm / 25.4, report_.page.bottom_mm / 25.4);
    return true;
  }

  // Packing the workbook (workbook_close deflates the worksheet's XML into
  // the zip file) takes most of a long export's time and cannot be cut. When
  // the slice cannot hold it, it runs on a thread of its own and the finish
  // answers kMore until it is done. That is safe: the workbook by then holds
  // only texts and numbers copied from the prepared pages, the packing reads
  // and writes nothing but libxlsxwriter's own objects and files (no Qt
  // object, no dataset), and nothing else touches the workbook until the
  // thread is joined.
  platform::SliceProgress Finish(const platform::OutOfTime& out_of_time, std::string* error) override {
    if (!closing_.joinable()) {
      lxw_error status = LXW_NO_ERROR;
      if (!breaks_.empty()) {
        breaks_.push_back(0);  // the list ends with a 0
        status = worksheet_set_h_pagebreaks(sheet_, breaks_.data());
      }
      if (status != LXW_NO_ERROR) return FinishedIf(Close(LxwError("writing a cell failed", status), error));
      lxw_workbook* workbook = std::exchange(workbook_, nullptr);
      if (!out_of_time(kPackingTime)) return Packed(workbook_close(workbook), error);
      closing_ = std::thread([this, workbook] {
        close_status_ = workbook_close(workbook);
        closed_.store(true, std::memory_order_release);
      });
      return platform::SliceProgress::kMore;
    }
    if (!closed_.load(std::memory_order_acquire)) return platform::SliceProgress::kMore;
    closing_.join();
    return Packed(close_status_, error);
  }

 private:
  lxw_col_t ColumnOf(double left_mm) const {
    return static_cast<lxw_col_t>(std::lower_bound(lefts_.begin(), lefts_.end(), ColumnKey(left_mm)) -
                                  lefts_.begin());
  }
  platform::SliceProgress Packed(lxw_error closed, std::string* error) {
    if (closed == LXW_NO_ERROR) return platform::SliceProgress::kDone;
    *error = LxwError("writing the workbook failed", closed);
    return platform::SliceProgress::kFailed;
  }
  // A workbook that failed is still closed, as its temporary files go then.
  bool Close(const std::string& fault, std::string* error) {
    workbook_close(workbook_);
    workbook_ = nullptr;
    *error = fault;
    return false;
  }

  const PreparedReport& report_;
  const std::string path_;
  std::vector<long> lefts_;  // column keys, sorted and distinct after pass 0
  std::size_t band_count_ = 0;
  lxw_workbook* workbook_ = nullptr;  // from pass 1 until closed
  lxw_worksheet* sheet_ = nullptr;
  std::unique_ptr<Formats> formats_;
  std::vector<lxw_row_t> breaks_;  // rows where a page begins
  lxw_row_t row_ = 0;              // the next row
  std::thread closing_;            // packs the workbook when a slice cannot
  std::atomic<bool> closed_{false};     // set by closing_ when it is done
  lxw_error close_status_ = LXW_NO_ERROR;  // closing_'s result, read once it is joined
};

}  // namespace

std::unique_ptr<PageWriter> MakeExcelWriter(const PreparedReport& report, const std::string& path) {
  return std::make_unique<ExcelWriter>(report, path);
}

}  // namespace report
