// The report slots' operations of the hourly job.
#include "app/forms/report_slot_services.h"

#include "config/reports/report_slot_export.h"
#include "config/reports/report_sort_choices.h"
#include "config/reports/slot_ftp_settings.h"
#include "platform/files.h"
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
  missing_template_ = platform::FileExists(template_path) ? std::string() : template_path;
  return report_->LoadFromFile(template_path, error);
}

bool ReportSlotServices::PrepareReport(std::string* error) {
  if (!HasReport(error)) return false;
  return report_->Prepare(error);
}

std::string ReportSlotServices::EmptyReportCause() const {
  if (report_ == nullptr) return {};
  if (!missing_template_.empty()) return "the template \"" + missing_template_ + "\" does not exist";
  // A template without data bands prints no lines by design.
  bool has_data_band = false;
  for (const report::Band& band : report_->Template().bands) {
    has_data_band = has_data_band || band.kind == report::BandKind::kMasterData;
  }
  if (has_data_band && report_->Prepared().data_lines == 0) return "its data bands printed no line";
  return {};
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
