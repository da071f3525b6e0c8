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
  bool StartPreparingReport(std::string* error) override;
  platform::SliceProgress ContinuePreparingReport(const platform::OutOfTime& out_of_time,
                                                  std::string* error) override;
  bool StartExportingReport(int slot, std::string* error) override;
  platform::SliceProgress ContinueExportingReport(const platform::OutOfTime& out_of_time,
                                                  std::string* error) override;
  void ApplyFtpSettings(int slot) override;
  bool StartFtpUpload(std::string* error) override;
  platform::SliceProgress ContinueFtpUpload(const platform::OutOfTime& out_of_time, std::string* error) override;
  void DropReportWork() override;

  // The call (its recorded text, "StartFtpUpload()") whose next occurrence
  // fails with the cause "<call> failed"; later ones succeed again. Empty:
  // every call succeeds.
  std::string failing_call;
  // The slices each preparation, export and upload takes: its continue
  // answers kMore until then, and is recorded ("ContinueFtpUpload()") only
  // by the slice that ends it.
  int report_slices = 1;
  // Continue calls answered so far, in all.
  int report_slices_run = 0;

 private:
  bool Answer(std::string* error);
  platform::SliceProgress Proceed(const char* name, std::string* error);

  int slices_of_step_ = 0;  // continues of the step under way
};

}  // namespace app
