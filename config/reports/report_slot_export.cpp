// A report slot's export.
#include "config/reports/report_slot_export.h"

#include <optional>

#include "report/report.h"

namespace config {

const std::vector<std::string>& ReportExportTypeCaptions() {
  // The list is built once, on the first call, and shared by later callers, so the returned
  // reference stays valid while the program runs. An item's position is its export type.
  static const std::vector<std::string> captions = {"Image JPG", "Image BMP",  "Image GIF",
                                                    "Image TIFF", "RTF (Word)", "HTML",
                                                    "PDF",        "CSV",        "Excel",
                                                    ""};
  return captions;
}

bool StartSlotExport(const ConfigRecord& record, int slot, const report::Report& report,
                     std::unique_ptr<report::ExportRun>* run, std::string* error) {
  // Cleared first, so a run left from an earlier call cannot be taken for this slot's on the early
  // returns below.
  run->reset();
  const std::optional<report::ExportFormat> format =
      report::ExportFormatOfType(record.ReportExportType[slot]);
  // Tested before the file name, so a slot that exports nothing may leave its name empty without
  // an error.
  if (!format) return true;
  const std::string path = ReadFixedText(record.ReportFileName[slot]);
  if (path.empty()) {
    *error = std::string("the ") + report::ExportFormatName(*format) +
             " export has no file name (\"Base File Name\" is empty)";
    return false;
  }
  // A file named for one format and filled with another misleads whoever
  // reads it; the last file of the right kind stays instead.
  const std::optional<report::ExportFormat> named = report::ExportFormatOfFileName(path);
  // A name for which no format is found passes; only a recognised, different format is refused.
  if (named && *named != *format) {
    *error = "\"" + path + "\" is named as a " + report::ExportFormatName(*named) + " file but the slot exports " +
             report::ExportFormatName(*format) + ": nothing was written";
    return false;
  }
  *run = report.StartExport(*format, path, error);
  return *run != nullptr;
}

bool ExportSlotReport(const ConfigRecord& record, int slot, const report::Report& report,
                      std::string* error) {
  std::unique_ptr<report::ExportRun> run;
  if (!StartSlotExport(record, slot, report, &run, error)) return false;
  // Failures have already returned, so a null run here means there was nothing to write. With a
  // limit that never runs out, any result but kDone counts as failure.
  return !run || run->Continue(platform::NeverOutOfTime, error) == platform::SliceProgress::kDone;
}

}  // namespace config
