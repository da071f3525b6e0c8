// The recording stand-in of the configuration and report code.
#include "tests/app/console/support/recording_configuration_services.h"

namespace app {

void RecordingConfigurationServices::NextRandomMap() { Record("NextRandomMap"); }

std::string RecordingConfigurationServices::ReportSortIndexName(int slot) {
  Record("ReportSortIndexName", {std::to_string(slot)});
  return "Slot" + std::to_string(slot) + "Index";
}

bool RecordingConfigurationServices::LoadReportTemplate(const std::string& template_path) {
  Record("LoadReportTemplate", {template_path});
  return true;
}

bool RecordingConfigurationServices::PrepareReport() {
  Record("PrepareReport");
  return true;
}

bool RecordingConfigurationServices::ExportReport(int slot) {
  Record("ExportReport", {std::to_string(slot)});
  return true;
}

void RecordingConfigurationServices::ApplyFtpSettings(int slot) {
  Record("ApplyFtpSettings", {std::to_string(slot)});
}

bool RecordingConfigurationServices::FtpConnect() {
  Record("FtpConnect");
  return true;
}

bool RecordingConfigurationServices::FtpSetTransferType() {
  Record("FtpSetTransferType");
  return true;
}

bool RecordingConfigurationServices::FtpPut() {
  Record("FtpPut");
  return true;
}

bool RecordingConfigurationServices::FtpQuit() {
  Record("FtpQuit");
  return true;
}

}  // namespace app
