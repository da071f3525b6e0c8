// Reading and writing the report template's text format (see the header).
#include "report/template_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/files.h"
#include "platform/format_settings.h"

namespace report {
namespace {

// Ties each band kind to its word in the file. ReadBand searches the table by word and
// BandKindName by kind, so a kind without an entry can be neither read nor written by name.
struct BandKindWord {
  BandKind kind;
  const char* word;
};
constexpr BandKindWord kBandKindWords[] = {
    {BandKind::kReportTitle, "title"},   {BandKind::kPageHeader, "pageheader"},
    {BandKind::kColumnHeader, "columnheader"}, {BandKind::kMasterData, "data"},
    {BandKind::kPageFooter, "pagefooter"},
};

// A lone word and a name with nothing after its "=" are different things: the first sets flag, the
// second leaves it false with an empty value.
struct Attribute {
  std::string name;
  std::string value;
  bool flag = false;  // a lone word with no "="
};

// One line's keyword and attributes, each used attribute ticked off so that
// an unknown one can be named.
class Line {
 public:
  std::string keyword;
  std::vector<Attribute> attributes;

  // Matches lone words only. With bold=1 nothing is found here, the attribute stays unticked and
  // Reader::Finish rejects the line.
  bool Flag(const std::string& name) {
    for (std::size_t i = 0; i < attributes.size(); ++i) {
      if (attributes[i].flag && attributes[i].name == name) {
        used_.push_back(i);
        return true;
      }
    }
    return false;
  }
  // Ticks off and returns the first match only, so in "left=1 left=2" the second stays unticked
  // and Finish rejects the line. The pointer leads into attributes and holds only while that
  // vector is unchanged.
  const std::string* Value(const std::string& name) {
    for (std::size_t i = 0; i < attributes.size(); ++i) {
      if (!attributes[i].flag && attributes[i].name == name) {
        used_.push_back(i);
        return &attributes[i].value;
      }
    }
    return nullptr;
  }
  // The first attribute nothing asked for, or nullptr.
  const Attribute* Unused() const {
    for (std::size_t i = 0; i < attributes.size(); ++i) {
      bool used = false;
      for (std::size_t u : used_) used = used || u == i;
      if (!used) return &attributes[i];
    }
    return nullptr;
  }

 private:
  // Indices into attributes, so entries must not be removed or reordered once lookups have begun.
  std::vector<std::size_t> used_;
};

// Scans the line once, with at as the position both lambdas share. The line: text left=5 bold
// text="a b" gives the keyword text, then left with 5, the flag bold, and text with the value a b.
// Only the syntax is checked here; which names a keyword accepts is settled by the Read functions.
bool SplitLine(const std::string& text, Line* line, std::string* error) {
  std::size_t at = 0;
  auto skip_blanks = [&] {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r')) ++at;
  };
  // Stops at a blank, "=" or the end and may return an empty string: as a name that is an error,
  // as an unquoted value it is accepted.
  auto read_word = [&] {
    std::size_t start = at;
    while (at < text.size() && text[at] != ' ' && text[at] != '\t' && text[at] != '\r' &&
           text[at] != '=') {
      ++at;
    }
    return text.substr(start, at - start);
  };
  skip_blanks();
  line->keyword = read_word();
  for (;;) {
    skip_blanks();
    if (at >= text.size()) return true;
    Attribute attribute;
    attribute.name = read_word();
    if (attribute.name.empty()) {
      *error = "an attribute has no name";
      return false;
    }
    // The "=" must follow the name directly. In "left = 5" the word left becomes a flag, and the
    // "=" after it then fails as an attribute without a name.
    if (at >= text.size() || text[at] != '=') {
      attribute.flag = true;
      line->attributes.push_back(attribute);
      continue;
    }
    ++at;  // '='
    if (at < text.size() && text[at] == '"') {
      ++at;
      bool closed = false;
      while (at < text.size()) {
        char c = text[at++];
        if (c == '"') {
          closed = true;
          break;
        }
        // A backslash takes the next character as it is, so an escaped quote does not end the
        // value. As the last character of the line it stays literal, and the value then fails as
        // unclosed.
        if (c == '\\' && at < text.size()) c = text[at++];
        attribute.value += c;
      }
      if (!closed) {
        *error = "the value of \"" + attribute.name + "\" has no closing quote";
        return false;
      }
    } else {
      attribute.value = read_word();
    }
    line->attributes.push_back(attribute);
  }
}

// Accepts 0 to 10000, both included, and leaves *value alone on failure. Font sizes pass through
// here too, so the same range holds for points.
bool ParseLength(const std::string& text, double* value) {
  std::optional<long double> parsed = platform::ParseFloat(text);
  // The finite check looks at the value after the cast, since a long double can overflow the
  // double it is stored in. It also turns away NaN, for which both comparisons are false.
  if (!parsed || !std::isfinite(static_cast<double>(*parsed)) || *parsed < 0 || *parsed > 10000) {
    return false;
  }
  *value = static_cast<double>(*parsed);
  return true;
}

bool ParseColor(const std::string& text, Rgb* value) {
  if (text.size() != 7 || text[0] != '#') return false;
  unsigned parsed = 0;
  // from_chars stops at the first character that is no hex digit without calling it an error, so
  // end is compared as well: #12G456 yields 12 and stops at G. For an unsigned target it takes
  // neither a sign nor a 0x prefix.
  auto [end, code] = std::from_chars(text.data() + 1, text.data() + 7, parsed, 16);
  if (code != std::errc() || end != text.data() + 7) return false;
  *value = parsed;
  return true;
}

// Reads the named attributes of a line into their targets; false with
// *error naming the bad one.
class Reader {
 public:
  Reader(Line& line, std::string* error) : line_(line), error_(error) {}

  // An absent optional attribute counts as success and leaves *target unchanged, so the value the
  // caller put there stands as the default.
  bool Length(const char* name, double* target, bool required) {
    const std::string* value = line_.Value(name);
    if (value == nullptr) return Missing(name, required);
    if (!ParseLength(*value, target)) return Bad(name, *value, "a length in millimetres");
    return true;
  }
  // No colour is ever required. present tells a given colour from an absent one, which the
  // target's value alone could not show.
  bool Color(const char* name, Rgb* target, bool* present = nullptr) {
    const std::string* value = line_.Value(name);
    if (present != nullptr) *present = value != nullptr;
    if (value == nullptr) return true;
    if (!ParseColor(*value, target)) return Bad(name, *value, "a colour #RRGGBB");
    return true;
  }
  bool Text(const char* name, std::string* target, bool required = false) {
    const std::string* value = line_.Value(name);
    if (value == nullptr) return Missing(name, required);
    *target = *value;
    return true;
  }
  // Must come after every other lookup on the line, because whatever has not been asked for by
  // then is reported as unknown.
  bool Finish() {
    if (const Attribute* unused = line_.Unused()) {
      *error_ = "\"" + line_.keyword + "\" has no attribute \"" + unused->name + "\"";
      return false;
    }
    return true;
  }

 private:
  bool Missing(const char* name, bool required) {
    if (!required) return true;
    *error_ = "\"" + line_.keyword + "\" needs " + name + "=";
    return false;
  }
  bool Bad(const char* name, const std::string& value, const char* expected) {
    *error_ = name + std::string("=") + value + " is not " + expected;
    return false;
  }
  // A reference, not a copy: the lookups tick off attributes in the caller's line, and direct
  // calls of Line::Flag must count in the same place.
  Line& line_;
  std::string* error_;
};

// The chain stops at the first failure, so the error names the first bad attribute in this order,
// not in the line's. A second page line changes only the attributes it names.
bool ReadPage(Line& line, PageSetup* page, std::string* error) {
  Reader reader(line, error);
  return reader.Length("width", &page->width_mm, false) &&
         reader.Length("height", &page->height_mm, false) &&
         reader.Length("left", &page->left_mm, false) &&
         reader.Length("top", &page->top_mm, false) &&
         reader.Length("right", &page->right_mm, false) &&
         reader.Length("bottom", &page->bottom_mm, false) &&
         reader.Text("font", &page->font_family) &&
         reader.Length("size", &page->font_size_pt, false) && reader.Finish();
}

// The kind is settled before anything else is read, so a line with an unknown kind and no height
// is reported for its kind.
bool ReadBand(Line& line, Band* band, std::string* error) {
  Reader reader(line, error);
  std::string kind;
  if (!reader.Text("kind", &kind, true)) return false;
  bool known = false;
  for (const BandKindWord& word : kBandKindWords) {
    if (kind == word.word) {
      band->kind = word.kind;
      known = true;
    }
  }
  if (!known) {
    *error = "\"" + kind + "\" is no band kind";
    return false;
  }
  if (!reader.Length("height", &band->height_mm, true) || !reader.Text("dataset", &band->dataset) ||
      !reader.Finish()) {
    return false;
  }
  // Only a data band must name a dataset; on other kinds the attribute is optional and is kept
  // when given.
  if (band->kind == BandKind::kMasterData && band->dataset.empty()) {
    *error = "a data band needs dataset=";
    return false;
  }
  return true;
}

bool ReadHighlight(Line& line, Highlight* highlight, std::string* error) {
  Reader reader(line, error);
  std::string rows;
  if (!reader.Text("rows", &rows, true)) return false;
  if (rows == "odd") {
    highlight->rows = HighlightRows::kOdd;
  } else if (rows == "even") {
    highlight->rows = HighlightRows::kEven;
  } else {
    *error = "rows=" + rows + " is neither odd nor even";
    return false;
  }
  return reader.Color("color", &highlight->color) && reader.Color("fill", &highlight->fill) &&
         reader.Finish();
}

// On failure the object may be half filled; ParseTemplate drops it together with the rest of the
// parsed template.
bool ReadText(Line& line, TextObject* object, std::string* error) {
  Reader reader(line, error);
  // An absent align therefore means left, which is why WriteTemplate writes align for center and
  // right only.
  std::string align = "left";
  if (!reader.Length("left", &object->left_mm, false) ||
      !reader.Length("top", &object->top_mm, false) ||
      !reader.Length("width", &object->width_mm, true) ||
      !reader.Length("height", &object->height_mm, true) ||
      !reader.Text("text", &object->text) || !reader.Text("format", &object->number_format) ||
      !reader.Text("font", &object->style.font_family) ||
      !reader.Length("size", &object->style.font_size_pt, false) || !reader.Text("align", &align) ||
      !reader.Color("color", &object->style.color) ||
      !reader.Color("fill", &object->style.fill, &object->style.filled)) {
    return false;
  }
  // The flags have to be looked up before Finish, which would otherwise report bold or italic as
  // unknown.
  object->style.bold = line.Flag("bold");
  object->style.italic = line.Flag("italic");
  if (align == "left") {
    object->style.alignment = Alignment::kLeft;
  } else if (align == "center") {
    object->style.alignment = Alignment::kCenter;
  } else if (align == "right") {
    object->style.alignment = Alignment::kRight;
  } else {
    *error = "align=" + align + " is not left, center or right";
    return false;
  }
  return reader.Finish();
}

// The reverse of the unescaping in SplitLine: a value of a"b is written as "a\"b" and reads back
// unchanged.
std::string Quote(const std::string& value) {
  std::string quoted = "\"";
  for (char c : value) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// to_chars writes the shortest digits that read back to the same double, with "." whatever the
// locale: 0.1 stays 0.1. That is at most 24 characters, so the buffer suffices and code needs no
// look. No terminating zero is written, hence the string is built up to end.
std::string Length(double value) {
  char buffer[32];
  auto [end, code] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end);
}

// The eight bytes hold "#", six digits and the terminating zero; the mask keeps the number within
// six digits. 0xFF becomes #0000FF.
std::string Color(Rgb value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%06X", static_cast<unsigned>(value & 0xFFFFFF));
  return buffer;
}

}  // namespace

const char* BandKindName(BandKind kind) {
  for (const BandKindWord& word : kBandKindWords) {
    if (word.kind == kind) return word.word;
  }
  return "?";
}

// Everything is gathered in a local template that is moved to *result at the very end, so a
// failure halfway leaves the caller's template as it was. Blank and comment lines are counted as
// well, which keeps the reported number equal to the line's place in the text.
bool ParseTemplate(const std::string& text, ReportTemplate* result, std::string* error) {
  ReportTemplate parsed;
  std::istringstream lines(text);
  std::string raw;
  int number = 0;
  std::string fault;
  // Captures by reference, so it reports the line number and fault as they stand at the moment of
  // failure.
  auto fail = [&] {
    *error = "template line " + std::to_string(number) + ": " + fault;
    return false;
  };
  while (std::getline(lines, raw)) {
    ++number;
    const std::size_t first = raw.find_first_not_of(" \t\r");
    // "#" starts a comment only as the first character after blanks; later in a line, as in
    // fill=#1C1C3C, it belongs to a value.
    if (first == std::string::npos || raw[first] == '#') continue;
    Line line;
    if (!SplitLine(raw, &line, &fault)) return fail();
    if (line.keyword == "report") {
      Reader reader(line, &fault);
      if (!reader.Text("title", &parsed.title) || !reader.Finish()) return fail();
    } else if (line.keyword == "page") {
      if (!ReadPage(line, &parsed.page, &fault)) return fail();
    } else if (line.keyword == "band") {
      Band band;
      if (!ReadBand(line, &band, &fault)) return fail();
      parsed.bands.push_back(std::move(band));
    } else if (line.keyword == "highlight" || line.keyword == "text") {
      if (parsed.bands.empty()) {
        fault = "\"" + line.keyword + "\" comes before any band";
        return fail();
      }
      // Refers into the bands vector. That is sound because no band is added while the reference
      // is in use.
      Band& band = parsed.bands.back();
      if (line.keyword == "highlight") {
        if (band.kind != BandKind::kMasterData) {
          fault = "only a data band has a highlight";
          return fail();
        }
        if (!ReadHighlight(line, &band.highlight, &fault)) return fail();
      } else {
        TextObject object;
        if (!ReadText(line, &object, &fault)) return fail();
        band.objects.push_back(std::move(object));
      }
    } else {
      fault = "\"" + line.keyword + "\" is no keyword";
      return fail();
    }
  }
  const PageSetup& page = parsed.page;
  // Checked after the last line because size and margins may come from defaults or from several
  // page lines. No single line is at fault, so the message carries no number.
  if (page.PrintableWidth() <= 0 || page.PrintableHeight() <= 0) {
    *error = "template: the margins leave no room on the page";
    return false;
  }
  *result = std::move(parsed);
  return true;
}

// The order of output matters: each band line is followed directly by its highlight and texts,
// since ParseTemplate attaches those to the latest band.
std::string WriteTemplate(const ReportTemplate& report) {
  std::ostringstream out;
  if (!report.title.empty()) out << "report title=" << Quote(report.title) << "\n";
  const PageSetup& page = report.page;
  out << "page width=" << Length(page.width_mm) << " height=" << Length(page.height_mm)
      << " left=" << Length(page.left_mm) << " top=" << Length(page.top_mm)
      << " right=" << Length(page.right_mm) << " bottom=" << Length(page.bottom_mm)
      << " font=" << Quote(page.font_family) << " size=" << Length(page.font_size_pt) << "\n";
  for (const Band& band : report.bands) {
    out << "band kind=" << BandKindName(band.kind) << " height=" << Length(band.height_mm);
    if (!band.dataset.empty()) out << " dataset=" << Quote(band.dataset);
    out << "\n";
    if (band.highlight.rows != HighlightRows::kNone) {
      out << "highlight rows=" << (band.highlight.rows == HighlightRows::kOdd ? "odd" : "even")
          << " color=" << Color(band.highlight.color) << " fill=" << Color(band.highlight.fill)
          << "\n";
    }
    for (const TextObject& object : band.objects) {
      out << "text left=" << Length(object.left_mm) << " top=" << Length(object.top_mm)
          << " width=" << Length(object.width_mm) << " height=" << Length(object.height_mm);
      if (!object.style.font_family.empty()) out << " font=" << Quote(object.style.font_family);
      // A size of 0 counts as not set and is left out.
      if (object.style.font_size_pt > 0) out << " size=" << Length(object.style.font_size_pt);
      if (object.style.bold) out << " bold";
      if (object.style.italic) out << " italic";
      if (object.style.alignment == Alignment::kCenter) out << " align=center";
      if (object.style.alignment == Alignment::kRight) out << " align=right";
      if (object.style.color != kBlack) out << " color=" << Color(object.style.color);
      // The filled flag decides, not the colour, because reading any fill= sets the flag again.
      if (object.style.filled) out << " fill=" << Color(object.style.fill);
      if (!object.number_format.empty()) out << " format=" << Quote(object.number_format);
      out << " text=" << Quote(object.text) << "\n";
    }
  }
  return out.str();
}

bool LoadTemplateFile(const std::string& path, ReportTemplate* result, std::string* error) {
  std::string text;
  if (!platform::ReadWholeFile(path, &text, error)) return false;
  std::string fault;
  // The parser's message goes through fault so that the path can be put in front of it;
  // ReadWholeFile writes its own message straight to *error.
  if (!ParseTemplate(text, result, &fault)) {
    *error = "\"" + path + "\": " + fault;
    return false;
  }
  return true;
}

}  // namespace report
