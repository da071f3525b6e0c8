// Excel through libxlsxwriter, in its constant-memory mode (rows go to the
// file in order, so a long report costs one row of memory).
#include "report/excel_export.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include <xlsxwriter.h>

#include "report/band_text.h"

namespace report {
namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kMmPerCharacter = 1.9;  // Excel's column width unit in the default font
constexpr lxw_row_t kMaximumRows = 1'048'576;
constexpr std::size_t kMaximumPageBreaks = 1023;  // Excel keeps no more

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

}  // namespace

bool WriteExcelWorkbook(const PreparedReport& report, const std::string& path, std::string* error) {
  // The columns: every distinct left edge of a text, left to right.
  std::vector<long> lefts;
  std::size_t band_count = 0;
  for (const PreparedPage& page : report.pages) {
    for (const PreparedBand& band : page.bands) {
      ++band_count;
      for (const PreparedItem* item : TextItemsByLeft(band)) lefts.push_back(ColumnKey(item->left_mm));
    }
  }
  if (band_count > kMaximumRows) {
    *error = "Excel: the report's " + std::to_string(band_count) +
             " lines are more than a worksheet's " + std::to_string(kMaximumRows) + " rows";
    return false;
  }
  std::sort(lefts.begin(), lefts.end());
  lefts.erase(std::unique(lefts.begin(), lefts.end()), lefts.end());
  auto column_of = [&lefts](double left_mm) {
    return static_cast<lxw_col_t>(
        std::lower_bound(lefts.begin(), lefts.end(), ColumnKey(left_mm)) - lefts.begin());
  };

  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  lxw_workbook* workbook = workbook_new_opt(path.c_str(), &options);
  if (workbook == nullptr) {
    *error = "Excel: cannot create the workbook \"" + path + "\"";
    return false;
  }
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Report");
  Formats formats(workbook);
  const double right_edge = report.page.width_mm - report.page.right_mm;
  for (std::size_t i = 0; i < lefts.size(); ++i) {
    const double next = i + 1 < lefts.size() ? lefts[i + 1] / 10.0 : right_edge;
    worksheet_set_column(sheet, static_cast<lxw_col_t>(i), static_cast<lxw_col_t>(i),
                         std::max(1.0, (next - lefts[i] / 10.0) / kMmPerCharacter), nullptr);
  }
  worksheet_set_paper(sheet, 9);  // A4
  worksheet_set_margins(sheet, report.page.left_mm / 25.4, report.page.right_mm / 25.4,
                        report.page.top_mm / 25.4, report.page.bottom_mm / 25.4);

  std::vector<lxw_row_t> breaks;
  lxw_row_t row = 0;
  lxw_error status = LXW_NO_ERROR;
  for (std::size_t page = 0; page < report.pages.size() && status == LXW_NO_ERROR; ++page) {
    if (page > 0 && breaks.size() < kMaximumPageBreaks) breaks.push_back(row);
    for (const PreparedBand& band : report.pages[page].bands) {
      worksheet_set_row(sheet, row, band.height_mm * kPointsPerMm, nullptr);
      // Cells of one column in one band share it: their texts join.
      std::map<lxw_col_t, std::vector<const PreparedItem*>> cells;
      for (const PreparedItem* item : TextItemsByLeft(band)) cells[column_of(item->left_mm)].push_back(item);
      if (band.has_background) {
        CellStyle blank;
        blank.text.filled = true;
        blank.text.fill = band.background;
        for (lxw_col_t column = 0; column < lefts.size(); ++column) {
          if (cells.count(column) == 0) worksheet_write_blank(sheet, row, column, formats.Get(blank));
        }
      }
      for (const auto& [column, items] : cells) {
        const PreparedItem& first = *items.front();
        CellStyle style{first.style, ""};
        if (band.has_background && !first.style.filled) {
          style.text.filled = true;
          style.text.fill = band.background;
        }
        if (items.size() == 1 && first.numeric) {
          style.number_format = ExcelNumberFormat(first.number_format);
          status = worksheet_write_number(sheet, row, column, first.number, formats.Get(style));
        } else {
          std::string text;
          for (const PreparedItem* item : items) text += (text.empty() ? "" : " ") + item->text;
          status = worksheet_write_string(sheet, row, column, text.c_str(), formats.Get(style));
        }
        if (status != LXW_NO_ERROR) break;
      }
      ++row;
    }
  }
  if (status == LXW_NO_ERROR && !breaks.empty()) {
    breaks.push_back(0);  // the list ends with a 0
    status = worksheet_set_h_pagebreaks(sheet, breaks.data());
  }
  const lxw_error closed = workbook_close(workbook);
  if (status != LXW_NO_ERROR) {
    *error = LxwError("writing a cell failed", status);
    return false;
  }
  if (closed != LXW_NO_ERROR) {
    *error = LxwError("writing the workbook failed", closed);
    return false;
  }
  return true;
}

}  // namespace report
