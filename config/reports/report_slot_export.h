// A report slot's export: the prepared report written in the slot's export
// type to its "Base File Name".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "config/record/config_record.h"

namespace report {
class ExportRun;
class Report;
}

namespace config {

// The "Report Export type" list: types 0 to 8, then an empty tenth item
// (type 9) that, like any other value outside 0 to 8, exports nothing.
const std::vector<std::string>& ReportExportTypeCaptions();

// Starts writing report's prepared report with the filter of the slot's
// export type into the file named by the slot's ReportFileName (a name
// without folder lands in the current directory); the file is written under
// a temporary name and renamed, so a reader never sees half of it. True with
// *run the export to continue, or with *run null for an export type outside
// 0 to 8, which writes nothing. False with *error naming the slot's file and
// the cause; an older file of that name is then kept. A file whose
// extension names another format than the slot's ("top.csv" for "Image
// JPG") is not written.
// REQUIRES: 0 <= slot < kReportSlots.
bool StartSlotExport(const ConfigRecord& record, int slot, const report::Report& report,
                     std::unique_ptr<report::ExportRun>* run, std::string* error);

// The same export in one call: true once written (or for an export type
// that writes nothing).
bool ExportSlotReport(const ConfigRecord& record, int slot, const report::Report& report,
                      std::string* error);

}  // namespace config
