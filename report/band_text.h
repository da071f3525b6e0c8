// What the text exports (CSV, Excel) read of a prepared band: its texts as
// one row of cells, left to right.
#pragma once

#include <vector>

#include "report/prepared_report.h"

namespace report {

// The band's items that print text, ordered by their left edge (items at
// the same left keep the template's order).
std::vector<const PreparedItem*> TextItemsByLeft(const PreparedBand& band);

// Page headers, column headers and page footers repeat on every page; a
// table export keeps only their first page's copy.
bool RepeatsOnEveryPage(BandKind kind);

}  // namespace report
