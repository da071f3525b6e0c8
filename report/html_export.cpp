// Fixed-width HTML: absolutely placed boxes inside page-sized boxes.
#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>

#include "report/text_exports.h"

namespace report {
namespace {

// CSS fixes an inch at 96 px, so a 210 mm page width comes to 793.7 and is written as 794px.
constexpr double kCssPixelsPerMm = 96.0 / 25.4;

// Each value is rounded by itself, so a box's rounded left plus its rounded width can miss its
// rounded right edge by a pixel.
long Px(double millimetres) { return std::lround(millimetres * kCssPixelsPerMm); }

// Serves both element text and double-quoted attributes. A single pass over the input means the
// ampersand of an entity just written is not escaped again: a<b gives a&lt;b. Other bytes pass
// unchanged, so multi-byte UTF-8 characters stay whole.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The eight bytes hold '#', six digits and the terminating zero. The mask guarantees six digits
// even if higher bits are set; 0x0000FF gives #0000ff.
std::string Css(Rgb rgb) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%06x", static_cast<unsigned>(rgb & 0xFFFFFF));
  return buffer;
}

void Box(std::ostringstream& out, double left, double top, double width, double height) {
  out << "left:" << Px(left) << "px;top:" << Px(top) << "px;width:" << Px(width)
      << "px;height:" << Px(height) << "px;";
}

// Each piece goes out as soon as it is made: the head, then each page.
class HtmlWriter : public TextPageWriter {
 public:
  using TextPageWriter::TextPageWriter;

  // The position:relative on .page makes the absolutely placed divs count from their own page's
  // corner. With border-box the 2px padding stays inside the width that Box writes.
  bool Begin(std::string* error) override {
    const PageSetup& page = report_.page;
    std::ostringstream out = Stream();
    out << "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>"
        << Escape(report_.title) << "</title>\n<style>\n"
        << "body{background:#808080;margin:0;padding:8px}\n"
        << ".page{position:relative;overflow:hidden;background:#ffffff;margin:0 auto 8px auto;"
        << "width:" << Px(page.width_mm) << "px;height:" << Px(page.height_mm)
        << "px;page-break-after:always}\n"
        << ".page div{position:absolute;overflow:hidden;white-space:nowrap;box-sizing:border-box;"
        << "padding:0 2px;display:flex;align-items:center}\n"
        << "</style>\n</head>\n<body>\n";
    return Write(out.str(), error);
  }

  bool WritePage(int, std::size_t index, std::string* error) override {
    const PageSetup& page = report_.page;
    std::ostringstream out = Stream();
    out << "<div class=\"page\">\n";
    for (const PreparedBand& band : report_.pages[index].bands) {
      // The background div must precede the band's items: without a z-index, later positioned
      // elements cover earlier ones.
      if (band.has_background) {
        out << "<div style=\"";
        Box(out, page.left_mm, band.top_mm, page.PrintableWidth(), band.height_mm);
        out << "background:" << Css(band.background) << "\"></div>\n";
      }
      for (const PreparedItem& item : band.items) {
        out << "<div style=\"";
        // Item positions are already measured from the page's corner, so the band's top is not
        // added.
        Box(out, item.left_mm, item.top_mm, item.width_mm, item.height_mm);
        if (item.style.filled) out << "background:" << Css(item.style.fill) << ";";
        out << "color:" << Css(item.style.color) << ";font-family:'" << Escape(item.style.font_family)
            << "';font-size:" << item.style.font_size_pt << "pt;";
        if (item.style.bold) out << "font-weight:bold;";
        if (item.style.italic) out << "font-style:italic;";
        // The divs are flex boxes, so justify-content moves the text sideways; left alignment is
        // the flex default and needs no rule.
        if (item.style.alignment == Alignment::kCenter) out << "justify-content:center;";
        if (item.style.alignment == Alignment::kRight) out << "justify-content:flex-end;";
        out << "\">" << Escape(item.text) << "</div>\n";
      }
    }
    out << "</div>\n";
    return Write(out.str(), error);
  }

  platform::SliceProgress Finish(const platform::OutOfTime&, std::string* error) override {
    return FinishedIf(Write("</body>\n</html>\n", error));
  }

 private:
  // A new stream starts with the global C++ locale, which could print a 297 mm page height as
  // 1,123 instead of 1123, or a 9.5pt font as 9,5.
  static std::ostringstream Stream() {
    std::ostringstream out;
    out.imbue(std::locale::classic());  // CSS numbers take no digit grouping
    return out;
  }
};

}  // namespace

std::unique_ptr<PageWriter> MakeHtmlWriter(const PreparedReport& report, int fd) {
  return std::make_unique<HtmlWriter>(report, fd);
}

}  // namespace report
