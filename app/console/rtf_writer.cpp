// The RTF writer of the log window's saves.
#include "app/console/rtf_writer.h"

#include <cstdint>
#include <cstdio>

namespace app {

namespace {

// Builds an RTF document in memory from UTF-8 log lines. BuildRtfDocument writes the header,
// passes each line to AppendRtfText and closes the group. AppendRtfText decodes one character per
// turn and picks its escape by code range, so malformed bytes become visible marks instead of
// stopping the save.
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 character at text[*pos], advancing *pos; an invalid or
// incomplete sequence yields U+FFFD and consumes one byte.
char32_t DecodeUtf8(std::string_view text, std::size_t* pos) {
  unsigned char lead = static_cast<unsigned char>(text[*pos]);
  std::size_t length;
  char32_t code;
  char32_t minimum;
  if (lead < 0x80) {
    ++*pos;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, minimum = 0x10000;
  } else {
    ++*pos;
    return kReplacement;
  }
  // Checked before the loop below reads ahead; a sequence cut off by the end of the text gives one
  // U+FFFD per byte.
  if (*pos + length > text.size()) {
    ++*pos;
    return kReplacement;
  }
  for (std::size_t i = 1; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(text[*pos + i]);
    if ((c & 0xC0) != 0x80) {
      ++*pos;
      return kReplacement;
    }
    code = (code << 6) | (c & 0x3F);
  }
  // Rejects overlong forms, surrogates and values past Unicode's end: E0 80 80 decodes to 0, below
  // the three-byte minimum 0x800.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    ++*pos;
    return kReplacement;
  }
  *pos += length;
  return code;
}

void AppendUnicodeUnit(std::uint16_t unit, std::string* rtf) {
  // RTF takes the code unit as a signed 16-bit decimal.
  int value = unit >= 0x8000 ? static_cast<int>(unit) - 0x10000 : unit;
  *rtf += "\\u";
  *rtf += std::to_string(value);
  *rtf += '?';
}

}  // namespace

void AppendRtfText(std::string_view text, std::string* rtf) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t code = DecodeUtf8(text, &pos);
    if (code == '\\' || code == '{' || code == '}') {
      *rtf += '\\';
      *rtf += static_cast<char>(code);
    } else if (code == '\t') {
      *rtf += "\\tab ";
    } else if (code < 0x20 || code == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof(hex), "\\'%02x", static_cast<unsigned>(code));
      *rtf += hex;
    } else if (code < 0x80) {
      *rtf += static_cast<char>(code);
    } else if (code <= 0xFFFF) {
      AppendUnicodeUnit(static_cast<std::uint16_t>(code), rtf);
    } else {
      // U+1F600 gives v = 0xF600, hence the pair 0xD83D, 0xDE00.
      char32_t v = code - 0x10000;
      AppendUnicodeUnit(static_cast<std::uint16_t>(0xD800 + (v >> 10)), rtf);
      AppendUnicodeUnit(static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)), rtf);
    }
  }
}

std::string BuildRtfDocument(const std::vector<std::string>& lines) {
  // The space after \fs20 ends that control word; without it, a first line starting with "7" would
  // read as \fs207.
  std::string rtf =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fmodern Courier New;}}\n\\f0\\fs20 ";
  for (const std::string& line : lines) {
    AppendRtfText(line, &rtf);
    rtf += "\\par\n";
  }
  rtf += "}\n";
  return rtf;
}

}  // namespace app
