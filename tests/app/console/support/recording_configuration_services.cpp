// The recording stand-in of the configuration and report code.
#include "tests/app/console/support/recording_configuration_services.h"

namespace app {

void RecordingConfigurationServices::NextRandomMap() { Record("NextRandomMap"); }

// Slot 2 gives "Slot2Index", so a test can tell from the name which slot was asked for.
std::string RecordingConfigurationServices::ReportSortIndexName(int slot) {
  Record("ReportSortIndexName", {std::to_string(slot)});
  return "Slot" + std::to_string(slot) + "Index";
}

bool RecordingConfigurationServices::LoadReportTemplate(const std::string& template_path,
                                                        std::string* error) {
  // Has to come before Answer, which decides by looking at the last recorded call.
  Record("LoadReportTemplate", {template_path});
  return Answer(error);
}

bool RecordingConfigurationServices::StartPreparingReport(std::string* error) {
  Record("StartPreparingReport");
  return Answer(error);
}

platform::SliceProgress RecordingConfigurationServices::ContinuePreparingReport(const platform::OutOfTime&,
                                                                                std::string* error) {
  return Proceed("ContinuePreparingReport", error);
}

bool RecordingConfigurationServices::StartExportingReport(int slot, std::string* error) {
  Record("StartExportingReport", {std::to_string(slot)});
  return Answer(error);
}

platform::SliceProgress RecordingConfigurationServices::ContinueExportingReport(const platform::OutOfTime&,
                                                                                std::string* error) {
  return Proceed("ContinueExportingReport", error);
}

void RecordingConfigurationServices::ApplyFtpSettings(int slot) {
  Record("ApplyFtpSettings", {std::to_string(slot)});
}

bool RecordingConfigurationServices::StartFtpUpload(std::string* error) {
  Record("StartFtpUpload");
  return Answer(error);
}

platform::SliceProgress RecordingConfigurationServices::ContinueFtpUpload(const platform::OutOfTime&,
                                                                          std::string* error) {
  return Proceed("ContinueFtpUpload", error);
}

void RecordingConfigurationServices::DropReportWork() {
  // Forgets the slices of an abandoned step; otherwise the next step would end too early.
  slices_of_step_ = 0;
  Record("DropReportWork");
}

// With report_slices at 3, the first two calls answer kMore and record nothing; the third records
// the name and answers kDone or kFailed. Preparing, exporting and uploading share one slice count,
// so they are meant to run one after another.
platform::SliceProgress RecordingConfigurationServices::Proceed(const char* name, std::string* error) {
  ++report_slices_run;
  if (++slices_of_step_ < report_slices) return platform::SliceProgress::kMore;
  // Reset before the answer, so a failed step also leaves the count at zero for the next one.
  slices_of_step_ = 0;
  Record(name);
  return Answer(error) ? platform::SliceProgress::kDone : platform::SliceProgress::kFailed;
}

// Compares the whole recorded text, arguments included, so "StartExportingReport(2)" fails slot 2
// only. Every caller records first, so there is a last call to look at. The error is written on
// failure alone, and its text is built before failing_call is cleared.
bool RecordingConfigurationServices::Answer(std::string* error) {
  if (failing_call.empty() || Calls().back() != failing_call) return true;
  *error = failing_call + " failed";
  failing_call.clear();
  return false;
}

}  // namespace app
