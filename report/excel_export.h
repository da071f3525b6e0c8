// The Excel export: one worksheet laid out like the pages.
#pragma once

#include <memory>
#include <string>

#include "report/page_writer.h"
#include "report/prepared_report.h"

namespace report {

// The writer of an .xlsx workbook at path: every band a row, every text a cell in
// the column of its left edge, numbers as numbers with the object's number
// format, fills and highlighted lines as cell backgrounds, a page break
// where each page begins. report is borrowed.
std::unique_ptr<PageWriter> MakeExcelWriter(const PreparedReport& report, const std::string& path);

}  // namespace report
