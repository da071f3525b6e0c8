// The configuration services with the report slots working: the slots' sort
// index names, the statistics window's report component (bound once the
// windows exist) and the FTP client of the hourly upload.
#pragma once

#include <memory>
#include <string>

#include "app/console/services/config_record_services.h"
#include "platform/ftp/ftp_upload.h"
#include "report/export_run.h"

namespace report {
class Report;
}

namespace app::forms {

class ReportSlotServices : public app::ConfigRecordServices {
 public:
  // The FTP client's port and its bound on one whole upload, kept well
  // below the hour between two runs.
  static constexpr int kFtpPort = 21;
  static constexpr int kFtpTimeoutSeconds = 60;

  // record is borrowed and must outlive the services.
  explicit ReportSlotServices(const config::ConfigRecord& record, int ftp_port = kFtpPort);

  // The statistics window's report component (borrowed); null: none, and
  // the report calls fail saying so.
  void BindReport(report::Report* report) { report_ = report; }

  std::string ReportSortIndexName(int slot) override;
  bool LoadReportTemplate(const std::string& template_path, std::string* error) override;
  bool StartPreparingReport(std::string* error) override;
  platform::SliceProgress ContinuePreparingReport(const platform::OutOfTime& out_of_time,
                                                  std::string* error) override;
  std::string EmptyReportCause() const override;
  bool StartExportingReport(int slot, std::string* error) override;
  platform::SliceProgress ContinueExportingReport(const platform::OutOfTime& out_of_time,
                                                  std::string* error) override;
  void ApplyFtpSettings(int slot) override;
  bool StartFtpUpload(std::string* error) override;
  platform::SliceProgress ContinueFtpUpload(const platform::OutOfTime& out_of_time, std::string* error) override;
  void DropReportWork() override;

  // FtpClient1: what the last ApplyFtpSettings left.
  const platform::FtpUploadSettings& FtpClient() const { return ftp_client_; }

 private:
  bool HasReport(std::string* error) const;

  report::Report* report_ = nullptr;       // TForm6's frxReport1; not owned
  std::string missing_template_;           // the last template path loaded, when it did not exist
  platform::FtpUploadSettings ftp_client_;  // FtpClient1
  std::unique_ptr<report::ExportRun> export_run_;     // the export under way
  std::unique_ptr<platform::FtpUploadRun> upload_;    // the upload under way
};

}  // namespace app::forms
