// The PDF export.
#pragma once

#include <memory>
#include <string>

#include "report/page_writer.h"
#include "report/prepared_report.h"

namespace report {

// The writer of the pages (report borrowed) to path as PDF, one PDF page
// per report page. REQUIRES: LoadReportFonts succeeded.
std::unique_ptr<PageWriter> MakePdfWriter(const PreparedReport& report, const std::string& path);

}  // namespace report
