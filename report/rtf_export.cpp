// Rich text: each object a frame placed on its page in twips (1/1440 inch).
#include <cmath>
#include <locale>
#include <map>
#include <sstream>
#include <vector>

#include "dataset_base/text_fields.h"
#include "report/text_exports.h"

namespace report {
namespace {

constexpr double kTwipsPerMm = 1440.0 / 25.4;

long Twips(double millimetres) { return std::lround(millimetres * kTwipsPerMm); }

std::string Escape(const std::string& text) {
  std::string out;
  for (char16_t unit : host::Utf8ToUtf16(text)) {
    if (unit == '\\' || unit == '{' || unit == '}') {
      out += '\\';
      out += static_cast<char>(unit);
    } else if (unit < 0x20) {
      out += ' ';
    } else if (unit < 0x80) {
      out += static_cast<char>(unit);
    } else {
      // \uN takes a signed 16-bit number; "?" is what old readers show instead.
      out += "\\u" + std::to_string(static_cast<std::int16_t>(unit)) + "?";
    }
  }
  return out;
}

// The colour and font tables, numbered in order of first use.
class Tables {
 public:
  int Color(Rgb rgb) {
    auto [it, added] = colors_.emplace(rgb, static_cast<int>(color_order_.size()) + 1);
    if (added) color_order_.push_back(rgb);
    return it->second;
  }
  int Font(const std::string& family) {
    auto [it, added] = fonts_.emplace(family, static_cast<int>(font_order_.size()));
    if (added) font_order_.push_back(family);
    return it->second;
  }
  std::string Header() const {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << "{\\fonttbl";
    for (std::size_t i = 0; i < font_order_.size(); ++i) {
      out << "{\\f" << i << "\\fswiss " << Escape(font_order_[i]) << ";}";
    }
    out << "}\n{\\colortbl;";  // entry 0: the reader's default colour
    for (Rgb rgb : color_order_) {
      out << "\\red" << ((rgb >> 16) & 0xFF) << "\\green" << ((rgb >> 8) & 0xFF) << "\\blue"
          << (rgb & 0xFF) << ";";
    }
    out << "}\n";
    return out.str();
  }

 private:
  std::map<Rgb, int> colors_;
  std::vector<Rgb> color_order_;
  std::map<std::string, int> fonts_;
  std::vector<std::string> font_order_;
};

// One frame: a paragraph at a fixed place on the page, of a fixed size.
void Frame(std::ostringstream& out, Tables& tables, double left, double top, double width,
           double height, const PreparedItem* item, bool filled, Rgb fill) {
  out << "{\\pard\\plain\\pvpg\\phpg\\posx" << Twips(left) << "\\posy" << Twips(top) << "\\absw"
      << Twips(width) << "\\absh-" << Twips(height);
  if (filled) out << "\\shading10000\\cfpat" << tables.Color(fill);
  if (item != nullptr) {
    out << (item->style.alignment == Alignment::kCenter  ? "\\qc"
            : item->style.alignment == Alignment::kRight ? "\\qr"
                                                   : "\\ql")
        << "\\f" << tables.Font(item->style.font_family) << "\\fs"
        << std::lround(item->style.font_size_pt * 2) << "\\cf" << tables.Color(item->style.color);
    if (item->style.bold) out << "\\b";
    if (item->style.italic) out << "\\i";
    out << " " << Escape(item->text);
  }
  out << "\\par}\n";
}

// The pages' frames are kept as they come, a text a page (one growing text
// would copy tens of megabytes when it outgrows its memory); the document's
// head, which lists the fonts and colours the pages used, can only be made
// after the last and goes to the file first. The finish writes the head,
// then the pages a piece at a time, then the end.
class RtfWriter : public TextPageWriter {
 public:
  using TextPageWriter::TextPageWriter;

  bool Begin(std::string*) override {
    const PageSetup& page = report_.page;
    tables_.Font(page.font_family.empty() ? "Liberation Sans" : page.font_family);
    std::ostringstream out = Stream();
    out << "\\paperw" << Twips(page.width_mm) << "\\paperh" << Twips(page.height_mm) << "\\margl"
        << Twips(page.left_mm) << "\\margr" << Twips(page.right_mm) << "\\margt"
        << Twips(page.top_mm) << "\\margb" << Twips(page.bottom_mm) << "\n";
    body_.push_back(out.str());
    return true;
  }

  bool WritePage(int, std::size_t index, std::string*) override {
    const PageSetup& page = report_.page;
    std::ostringstream out = Stream();
    if (index > 0) out << "{\\pard\\plain\\page\\par}\n";
    for (const PreparedBand& band : report_.pages[index].bands) {
      if (band.has_background) {
        Frame(out, tables_, page.left_mm, band.top_mm, page.PrintableWidth(), band.height_mm,
              nullptr, true, band.background);
      }
      for (const PreparedItem& item : band.items) {
        Frame(out, tables_, item.left_mm, item.top_mm, item.width_mm, item.height_mm,
              item.text.empty() ? nullptr : &item, item.style.filled, item.style.fill);
      }
    }
    body_.push_back(out.str());
    return true;
  }

  platform::SliceProgress Finish(const platform::OutOfTime& out_of_time, std::string* error) override {
    if (written_ == 0) {
      std::ostringstream head;
      head << "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n" << tables_.Header();
      if (!report_.title.empty()) head << "{\\info{\\title " << Escape(report_.title) << "}}\n";
      if (!Write(head.str(), error)) return platform::SliceProgress::kFailed;
    }
    platform::LongestPiece longest_piece;
    while (written_ < body_.size()) {
      longest_piece.Start();
      if (!Write(body_[written_], error)) return platform::SliceProgress::kFailed;
      std::string().swap(body_[written_++]);  // written: its memory goes
      if (written_ < body_.size() && out_of_time(longest_piece.End())) return platform::SliceProgress::kMore;
    }
    return FinishedIf(Write("}\n", error));
  }

 private:
  static std::ostringstream Stream() {
    std::ostringstream out;
    out.imbue(std::locale::classic());  // control words take plain digits
    return out;
  }

  Tables tables_;
  std::vector<std::string> body_;  // the paper's size, then each page's frames
  std::size_t written_ = 0;        // of body_, by the finish
};

}  // namespace

std::unique_ptr<PageWriter> MakeRtfWriter(const PreparedReport& report, int fd) {
  return std::make_unique<RtfWriter>(report, fd);
}

}  // namespace report
