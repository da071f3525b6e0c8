// A stand-in for the configuration and report code: the settings are read
// from a configuration record the test fills in, as the manager reads them,
// and every map, report and FTP call is recorded. Report and FTP calls
// answer true unless failing_call names them.
#pragma once

#include <string>

#include "app/console/services/config_record_services.h"
#include "tests/app/console/support/call_recorder.h"

namespace app {

class RecordingConfigurationServices : public ConfigRecordServices, public CallRecorder {
 public:
  // record is borrowed and must outlive the services.
  explicit RecordingConfigurationServices(const config::ConfigRecord& record)
      : ConfigRecordServices(record) {}

  void NextRandomMap() override;
  // "Slot<n>Index".
  std::string ReportSortIndexName(int slot) override;
  bool LoadReportTemplate(const std::string& template_path, std::string* error) override;
  bool PrepareReport(std::string* error) override;
  bool ExportReport(int slot, std::string* error) override;
  void ApplyFtpSettings(int slot) override;
  bool FtpUpload(std::string* error) override;

  // The call (its recorded text, "FtpUpload()") whose next occurrence fails
  // with the cause "<call> failed"; later ones succeed again. Empty: every
  // call succeeds.
  std::string failing_call;

 private:
  bool Answer(std::string* error);
};

}  // namespace app
