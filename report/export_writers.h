// The page writer of each export format.
#pragma once

#include <memory>
#include <string>

#include "platform/staged_file.h"
#include "report/export_format.h"
#include "report/page_writer.h"
#include "report/prepared_report.h"

namespace report {

// The writer of format into file (open; a writer that opens files by name
// writes its temporary path). report is borrowed. Null with *error when the
// format cannot be written (its fonts missing).
std::unique_ptr<PageWriter> MakePageWriter(const PreparedReport& report, ExportFormat format,
                                           const ExportOptions& options, platform::StagedFile& file,
                                           std::string* error);

}  // namespace report
