// A small writer of plain-text RTF documents: one paragraph per line, one
// monospaced font, no other formatting.
//
// Document form:
//   {\rtf1\ansi\ansicpg1252\deff0\uc1{\fonttbl{\f0\fmodern Courier New;}}
//   \f0\fs20 <line 1>\par
//   <line 2>\par
//   }
// Inside a line, "\", "{" and "}" are escaped with a backslash, a tab is
// \tab, other control bytes are \'hh, and every non-ASCII character is
// decoded from UTF-8 and written as \uN? with N its UTF-16 code unit as a
// signed 16-bit number (two units for characters beyond U+FFFF). Bytes that
// are not valid UTF-8 are written as U+FFFD.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace app {

// Appends one line of text, escaped as above, to *rtf (without \par).
void AppendRtfText(std::string_view text, std::string* rtf);

// The whole RTF document for lines.
std::string BuildRtfDocument(const std::vector<std::string>& lines);

}  // namespace app
