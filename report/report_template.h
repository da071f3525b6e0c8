// A report's layout as the operator designs it: the page, and bands of text
// objects placed in millimetres. A master data band prints once per record of
// its dataset, in the dataset's current order; the other bands frame it.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace report {

// 0xRRGGBB.
using Rgb = std::uint32_t;
inline constexpr Rgb kBlack = 0x000000;
inline constexpr Rgb kWhite = 0xFFFFFF;

enum class BandKind {
  kReportTitle,   // once, at the top of the first page
  kPageHeader,    // at the top of every page (below the title on the first)
  kColumnHeader,  // below the page header on every page
  kMasterData,    // once per record of its dataset
  kPageFooter,    // at the bottom of every page
};

enum class Alignment { kLeft, kCenter, kRight };

struct PageSetup {
  double width_mm = 210;   // A4 portrait
  double height_mm = 297;
  double left_mm = 10;
  double top_mm = 10;
  double right_mm = 10;
  double bottom_mm = 10;
  std::string font_family = "Arial";  // the default of every object
  double font_size_pt = 10;

  double PrintableWidth() const { return width_mm - left_mm - right_mm; }
  double PrintableHeight() const { return height_mm - top_mm - bottom_mm; }
};

// How a text looks.
struct TextStyle {
  std::string font_family;  // in a template, empty: the page's
  double font_size_pt = 0;  // in a template, 0: the page's
  bool bold = false;
  bool italic = false;
  Alignment alignment = Alignment::kLeft;
  Rgb color = kBlack;
  bool filled = false;  // the box has a background
  Rgb fill = kWhite;

  auto Key() const {
    return std::tie(font_family, font_size_pt, bold, italic, alignment, color, filled, fill);
  }
};

// A text object: its text mixes literal characters with "[...]" references
// (a field, "[Line#]", "[Date]", "[Page#]"). With no text it is a plain box.
struct TextObject {
  double left_mm = 0;  // from the band's left edge (the page's left margin)
  double top_mm = 0;   // from the band's top
  double width_mm = 0;
  double height_mm = 0;
  std::string text;
  std::string number_format;  // "%.2f", "%d"...: applied to numeric field values
  TextStyle style;
};

// Which lines of a master data band a highlight paints.
enum class HighlightRows { kNone, kOdd, kEven };

struct Highlight {
  HighlightRows rows = HighlightRows::kNone;
  Rgb color = kBlack;  // text colour on a highlighted line
  Rgb fill = kWhite;   // full-width background behind it
};

struct Band {
  BandKind kind = BandKind::kMasterData;
  double height_mm = 0;
  std::string dataset;  // master data only: the name the dataset was given
  Highlight highlight;  // master data only
  std::vector<TextObject> objects;
};

struct ReportTemplate {
  std::string title;  // the document title of PDF and HTML exports
  PageSetup page;
  std::vector<Band> bands;  // in the order the designer lists them

  bool Empty() const { return bands.empty(); }
};

const char* BandKindName(BandKind kind);

}  // namespace report
