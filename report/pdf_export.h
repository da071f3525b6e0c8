// The PDF export.
#pragma once

#include <string>

#include "report/prepared_report.h"

namespace report {

// Writes the pages to path as PDF, one PDF page per report page. False with
// *error on failure. REQUIRES: LoadReportFonts succeeded.
bool WritePdfDocument(const PreparedReport& report, const std::string& path, std::string* error);

}  // namespace report
