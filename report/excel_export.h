// The Excel export: one worksheet laid out like the pages.
#pragma once

#include <string>

#include "report/prepared_report.h"

namespace report {

// Writes an .xlsx workbook to path: every band a row, every text a cell in
// the column of its left edge, numbers as numbers with the object's number
// format, fills and highlighted lines as cell backgrounds, a page break
// where each page begins. False with *error on failure.
bool WriteExcelWorkbook(const PreparedReport& report, const std::string& path, std::string* error);

}  // namespace report
