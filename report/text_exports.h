// The exports that write text documents: each returns the whole document.
#pragma once

#include <string>

#include "report/prepared_report.h"

namespace report {

// One line per band with text, its texts left to right separated by ";";
// a field with ";", a quote, a line break or blanks at its ends is quoted
// with '"' (a quote doubled). Bands that repeat on every page appear once.
// Lines end with CR LF.
std::string CsvDocument(const PreparedReport& report);

// A fixed-width HTML page: every report page a box of the page's size in
// CSS pixels (96 a inch), every object placed where it prints.
std::string HtmlDocument(const PreparedReport& report);

// Rich text with the pages' layout: every object an absolutely placed
// frame, pages separated by page breaks, so page headers and footers stay
// where they print.
std::string RtfDocument(const PreparedReport& report);

}  // namespace report
