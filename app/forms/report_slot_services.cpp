// The report slots' operations of the hourly job.
#include "app/forms/report_slot_services.h"

#include "config/reports/report_slot_export.h"
#include "config/reports/report_sort_choices.h"
#include "config/reports/slot_ftp_settings.h"
#include "platform/files.h"
#include "report/report.h"

namespace app::forms {

// Carries out the report and upload steps of the hourly job in slices, so that one long step need
// not be finished in a single call. A Start call opens a step and its Continue call is repeated
// while it answers kMore. The order is template, preparation, export and upload, and
// ApplyFtpSettings has to fill ftp_client_ before StartFtpUpload reads it. The slot's choices come
// from Settings(). export_run_ and upload_ are set only while their step is under way, and
// DropReportWork abandons whatever is still open.
ReportSlotServices::ReportSlotServices(const config::ConfigRecord& record, int ftp_port)
    : ConfigRecordServices(record) {
  ftp_client_.port = ftp_port;
  ftp_client_.timeout_seconds = kFtpTimeoutSeconds;
}

std::string ReportSlotServices::ReportSortIndexName(int slot) {
  return config::ReportSortIndexName(Settings(), slot);
}

// The common guard of the report calls: it fills in the error itself, so a caller only has to
// return its own failure value.
bool ReportSlotServices::HasReport(std::string* error) const {
  if (report_ != nullptr) return true;
  *error = "there is no report component";
  return false;
}

bool ReportSlotServices::LoadReportTemplate(const std::string& template_path, std::string* error) {
  if (!HasReport(error)) return false;
  // Noted before the load, so that EmptyReportCause can name the file later. A path that exists
  // clears the note left by an earlier template.
  missing_template_ = platform::FileExists(template_path) ? std::string() : template_path;
  return report_->LoadFromFile(template_path, error);
}

bool ReportSlotServices::StartPreparingReport(std::string* error) {
  if (!HasReport(error)) return false;
  return report_->StartPreparing(error);
}

platform::SliceProgress ReportSlotServices::ContinuePreparingReport(const platform::OutOfTime& out_of_time,
                                                                    std::string* error) {
  if (!HasReport(error)) return platform::SliceProgress::kFailed;
  return report_->ContinuePreparing(out_of_time, error);
}

// Returns the first cause that applies, or an empty string when it knows of none. A missing
// template comes before the band check, since it is the more direct explanation.
std::string ReportSlotServices::EmptyReportCause() const {
  if (report_ == nullptr) return {};
  if (!missing_template_.empty()) return "the template \"" + missing_template_ + "\" does not exist";
  // A template without data bands prints no lines by design.
  bool has_data_band = false;
  for (const report::Band& band : report_->Template().bands) {
    has_data_band = has_data_band || band.kind == report::BandKind::kMasterData;
  }
  // One master data band is enough for the check. With such a band and 0 data lines the cause is
  // reported; with one line or more it is not.
  if (has_data_band && report_->Prepared().data_lines == 0) return "its data bands printed no line";
  return {};
}

bool ReportSlotServices::StartExportingReport(int slot, std::string* error) {
  // Drops an earlier run before anything can fail, so a failed start does not leave an old export
  // for ContinueExportingReport to carry on.
  export_run_.reset();
  if (!HasReport(error)) return false;
  return config::StartSlotExport(Settings(), slot, *report_, &export_run_, error);
}

platform::SliceProgress ReportSlotServices::ContinueExportingReport(const platform::OutOfTime& out_of_time,
                                                                    std::string* error) {
  if (!export_run_) return platform::SliceProgress::kDone;  // an export type that writes nothing
  const platform::SliceProgress progress = export_run_->Continue(out_of_time, error);
  // Done and failed runs are both released here. A further call would then find no run and answer
  // kDone, so the caller must act on the first kFailed.
  if (progress != platform::SliceProgress::kMore) export_run_.reset();
  return progress;
}

void ReportSlotServices::ApplyFtpSettings(int slot) {
  config::ApplySlotFtpSettings(Settings(), slot, ftp_client_);
}

bool ReportSlotServices::StartFtpUpload(std::string* error) {
  // A null result means the start failed. The assignment also destroys an upload that was still
  // held from before.
  upload_ = platform::FtpUploadRun::Start(ftp_client_, error);
  return upload_ != nullptr;
}

platform::SliceProgress ReportSlotServices::ContinueFtpUpload(const platform::OutOfTime& out_of_time,
                                                              std::string* error) {
  if (!upload_) {
    *error = "no FTP upload was started";
    return platform::SliceProgress::kFailed;
  }
  const platform::SliceProgress progress = upload_->Continue(out_of_time, error);
  // Once the upload has ended it is released, and another call without a new start fails, unlike
  // the export, where no run counts as done.
  if (progress != platform::SliceProgress::kMore) upload_.reset();
  return progress;
}

// Can be called at any stage, even with no report bound or no run open; resetting an empty pointer
// does nothing.
void ReportSlotServices::DropReportWork() {
  if (report_ != nullptr) report_->StopPreparing();
  export_run_.reset();
  upload_.reset();
}

}  // namespace app::forms
