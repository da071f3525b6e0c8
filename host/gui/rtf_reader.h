// Reads the text of an RTF document as lines: paragraphs (\par, \line) end
// lines, \tab is a tab, escaped characters, \'hh (Windows-1252) and \uN
// (with its \ucN fallback skipped) are decoded; font, colour and style
// tables, information groups, pictures and "\*" destinations are skipped.
// Formatting is dropped.
#pragma once

#include <string>
#include <vector>

namespace host {

// True when contents starts like an RTF document ("{\rtf").
bool LooksLikeRtf(const std::string& contents);

// The lines of the document, UTF-8. A final paragraph mark ends the last
// line rather than opening an empty one.
std::vector<std::string> RtfTextLines(const std::string& rtf);

}  // namespace host
