// A stand-in for the configuration and report code that records every call;
// the manager runs on it until the real code exists, and the tests observe
// with it. Report and FTP calls answer true.
#pragma once

#include <string>

#include "app/console/services/call_recorder.h"
#include "app/console/services/configuration_services.h"

namespace app {

class RecordingConfigurationServices : public ConfigurationServices, public CallRecorder {
 public:
  void NextRandomMap() override;
  // "Slot<n>Index".
  std::string ReportSortIndexName(int slot) override;
  bool LoadReportTemplate(const std::string& template_path) override;
  bool PrepareReport() override;
  bool ExportReport(int slot) override;
  void ApplyFtpSettings(int slot) override;
  bool FtpConnect() override;
  bool FtpSetTransferType() override;
  bool FtpPut() override;
  bool FtpQuit() override;
};

}  // namespace app
