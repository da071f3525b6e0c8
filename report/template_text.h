// The report template file: a small line-based text format.
//
//   # a comment; blank lines are ignored
//   report title="Top Players"
//   page width=195 height=297 left=10 top=10 right=10 bottom=10 font="Arial" size=10
//   band kind=title height=18
//   text left=0 top=0 width=175 height=18 fill=#1C1C3C color=#FFFFFF bold align=center text="Top"
//   band kind=data dataset=Players height=6
//   highlight rows=odd color=#FF0000 fill=#FFE4E1
//   text left=0 top=0 width=15 height=6 text="[Line#]"
//   text left=15 top=0 width=20 height=6 text="[Players.\"Ratio\"]" format="%.2f"
//
// Each line is a keyword and then attributes: name=value, or a lone flag
// word ("bold", "italic"). A value with blanks, quotes or "#" is quoted; a
// quoted value escapes '"' and '\' with '\'. Lengths are millimetres with
// "." as decimal separator, colours #RRGGBB. "highlight" and "text" lines
// belong to the band above them. Band kinds: title, pageheader,
// columnheader, data, pagefooter.
#pragma once

#include <string>

#include "report/report_template.h"

namespace report {

// Reads a template from its text; false with *error naming the line and
// what is wrong. *result is replaced only on success.
bool ParseTemplate(const std::string& text, ReportTemplate* result, std::string* error);

// The text of a template, which ParseTemplate reads back to the same value.
std::string WriteTemplate(const ReportTemplate& report);

// Reads a template file; false with *error when it cannot be read or parsed.
bool LoadTemplateFile(const std::string& path, ReportTemplate* result, std::string* error);

}  // namespace report
