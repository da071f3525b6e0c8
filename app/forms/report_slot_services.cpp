// The report slots' operations of the hourly job.
#include "app/forms/report_slot_services.h"

#include "config/reports/report_slot_export.h"
#include "config/reports/report_sort_choices.h"
#include "config/reports/slot_ftp_settings.h"
#include "report/report.h"

namespace app::forms {

ReportSlotServices::ReportSlotServices(const config::ConfigRecord& record, int ftp_port)
    : ConfigRecordServices(record) {
  ftp_client_.port = ftp_port;
  ftp_client_.timeout_seconds = kFtpTimeoutSeconds;
}

std::string ReportSlotServices::ReportSortIndexName(int slot) {
  return config::ReportSortIndexName(Settings(), slot);
}

bool ReportSlotServices::HasReport(std::string* error) const {
  if (report_ != nullptr) return true;
  *error = "there is no report component";
  return false;
}

bool ReportSlotServices::LoadReportTemplate(const std::string& template_path, std::string* error) {
  if (!HasReport(error)) return false;
  return report_->LoadFromFile(template_path, error);
}

bool ReportSlotServices::PrepareReport(std::string* error) {
  if (!HasReport(error)) return false;
  return report_->Prepare(error);
}

bool ReportSlotServices::ExportReport(int slot, std::string* error) {
  if (!HasReport(error)) return false;
  return config::ExportSlotReport(Settings(), slot, *report_, error);
}

void ReportSlotServices::ApplyFtpSettings(int slot) {
  config::ApplySlotFtpSettings(Settings(), slot, ftp_client_);
}

bool ReportSlotServices::FtpUpload(std::string* error) { return platform::FtpUpload(ftp_client_, error); }

}  // namespace app::forms
