// The configuration services the manager runs on: the settings come from the
// configuration record it is handed, read live at each use; the next map is
// drawn by the action bound once the windows exist (the rotation's commands
// go through the supervision, which is made with these services); reports
// and FTP upload answer false here (ReportSlotServices has them working).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "app/console/services/configuration_services.h"

namespace config {
struct ConfigRecord;
}

namespace app {

class ConfigRecordServices : public ConfigurationServices {
 public:
  // record is borrowed and must outlive the services.
  explicit ConfigRecordServices(const config::ConfigRecord& record) : record_(record) {}

  std::string ServerPath() const override;
  std::string MatchEndText() const override;
  std::int32_t AutoMessageSeconds(int index) const override;
  std::string AutoMessageText(int index) const override;
  bool ReportEnabled(int slot) const override;
  bool ReportFtpUpload(int slot) const override;
  std::string ReportTemplatePath(int slot) const override;

  // The action NextRandomMap runs; until one is bound it does nothing.
  void BindNextMap(std::function<void()> next_map) { next_map_ = std::move(next_map); }

  void NextRandomMap() override {
    if (next_map_) next_map_();
  }
  std::string ReportSortIndexName(int) override { return {}; }
  bool LoadReportTemplate(const std::string&, std::string* error) override { return NoReports(error); }
  bool StartPreparingReport(std::string* error) override { return NoReports(error); }
  platform::SliceProgress ContinuePreparingReport(const platform::OutOfTime&, std::string* error) override {
    return NoReportWork(error);
  }
  std::string EmptyReportCause() const override { return {}; }
  bool StartExportingReport(int, std::string* error) override { return NoReports(error); }
  platform::SliceProgress ContinueExportingReport(const platform::OutOfTime&, std::string* error) override {
    return NoReportWork(error);
  }
  void ApplyFtpSettings(int) override {}
  bool StartFtpUpload(std::string* error) override { return NoReports(error); }
  platform::SliceProgress ContinueFtpUpload(const platform::OutOfTime&, std::string* error) override {
    return NoReportWork(error);
  }
  void DropReportWork() override {}

 protected:
  // The record the settings are read from.
  const config::ConfigRecord& Settings() const { return record_; }

 private:
  static bool NoReports(std::string* error) {
    *error = "reports and their upload are not available here";
    return false;
  }
  static platform::SliceProgress NoReportWork(std::string* error) {
    NoReports(error);
    return platform::SliceProgress::kFailed;
  }

  const config::ConfigRecord& record_;  // the manager configuration; not owned
  std::function<void()> next_map_;      // draws and sends the next map
};

}  // namespace app
