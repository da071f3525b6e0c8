// The recording stand-in of the configuration and report code.
#include "tests/app/console/support/recording_configuration_services.h"

namespace app {

void RecordingConfigurationServices::NextRandomMap() { Record("NextRandomMap"); }

std::string RecordingConfigurationServices::ReportSortIndexName(int slot) {
  Record("ReportSortIndexName", {std::to_string(slot)});
  return "Slot" + std::to_string(slot) + "Index";
}

bool RecordingConfigurationServices::LoadReportTemplate(const std::string& template_path,
                                                        std::string* error) {
  Record("LoadReportTemplate", {template_path});
  return Answer(error);
}

bool RecordingConfigurationServices::PrepareReport(std::string* error) {
  Record("PrepareReport");
  return Answer(error);
}

bool RecordingConfigurationServices::ExportReport(int slot, std::string* error) {
  Record("ExportReport", {std::to_string(slot)});
  return Answer(error);
}

void RecordingConfigurationServices::ApplyFtpSettings(int slot) {
  Record("ApplyFtpSettings", {std::to_string(slot)});
}

bool RecordingConfigurationServices::FtpUpload(std::string* error) {
  Record("FtpUpload");
  return Answer(error);
}

bool RecordingConfigurationServices::Answer(std::string* error) {
  if (failing_call.empty() || Calls().back() != failing_call) return true;
  *error = failing_call + " failed";
  failing_call.clear();
  return false;
}

}  // namespace app
