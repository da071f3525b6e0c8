/*
 * Carries one report slot through its stages as a state machine: Start picks the slot, and
 * repeated Continue calls run RunStage until stage_ reaches kDone. A long stage hands its progress
 * to Finished, which either leaves stage_ alone, so the next slice resumes there, or moves it on.
 * The configuration services do the work itself; the run keeps just the slot and its stage.
 */
#include "app/console/report_slot_run.h"

#include <exception>

#include "app/console/log_document.h"
#include "app/console/services/configuration_services.h"
#include "app/console/services/player_tables.h"

namespace app {

ReportSlotRun::ReportSlotRun(ConfigurationServices& config, PlayerTables& tables, LogDocument& log)
    : config_(config), tables_(tables), log_(log) {}

void ReportSlotRun::Start(int slot) {
  Drop();
  slot_ = slot;
  stage_ = Stage::kLoad;
}

void ReportSlotRun::Drop() {
  if (stage_ != Stage::kDone) config_.DropReportWork();
  stage_ = Stage::kDone;
}

void ReportSlotRun::Rewind() {
  if (stage_ == Stage::kDone) return;
  // Drop leaves kDone, so the stage is set again after it; slot_ stays, and the next Continue
  // repeats the same slot.
  Drop();
  stage_ = Stage::kLoad;
}

bool ReportSlotRun::Continue(const platform::OutOfTime& out_of_time) {
  while (stage_ != Stage::kDone) {
    try {
      if (!RunStage(out_of_time)) return false;
    } catch (const std::exception& raised) {
      Note(std::string("stopped: ") + raised.what());
      Drop();
      return true;
    }
    // Asked with a zero duration between stages, after one has run, so even a used-up slice makes
    // progress.
    if (stage_ != Stage::kDone && out_of_time(std::chrono::steady_clock::duration::zero())) return false;
  }
  return true;
}

bool ReportSlotRun::RunStage(const platform::OutOfTime& out_of_time) {
  std::string error;
  switch (stage_) {
    case Stage::kLoad:
      tables_.SetTable2IndexName(config_.ReportSortIndexName(slot_));
      // Preparing starts only if the template loaded; error holds the text of whichever call
      // failed.
      if (!config_.LoadReportTemplate(config_.ReportTemplatePath(slot_), &error) ||
          !config_.StartPreparingReport(&error)) {
        Note("not exported: " + error);
        stage_ = Stage::kUpload;
      } else {
        stage_ = Stage::kPrepare;
      }
      return true;
    case Stage::kPrepare: {
      const platform::SliceProgress progress = config_.ContinuePreparingReport(out_of_time, &error);
      // The prefix must be added before Finished, which writes the note.
      if (progress == platform::SliceProgress::kFailed) error = "not exported: " + error;
      if (!Finished(progress, error, Stage::kUpload)) return false;
      // Finished has already set kUpload; BeginExport changes that to kExport if the export
      // starts.
      if (progress == platform::SliceProgress::kDone) BeginExport();
      return true;
    }
    case Stage::kExport:
      return Finished(config_.ContinueExportingReport(out_of_time, &error), error, Stage::kUpload);
    case Stage::kUpload:
      // Set first, so a slot without an upload, or whose upload fails to start, is finished.
      stage_ = Stage::kDone;
      if (config_.ReportFtpUpload(slot_)) {
        config_.ApplyFtpSettings(slot_);
        if (config_.StartFtpUpload(&error)) {
          stage_ = Stage::kUploading;
        } else {
          Note(error);
        }
      }
      return true;
    case Stage::kUploading:
      return Finished(config_.ContinueFtpUpload(out_of_time, &error), error, Stage::kDone);
    case Stage::kDone:
      return true;
  }
  return true;
}

bool ReportSlotRun::Finished(platform::SliceProgress progress, const std::string& error, Stage next) {
  if (progress == platform::SliceProgress::kMore) return false;
  if (progress == platform::SliceProgress::kFailed) Note(error);
  stage_ = next;
  return true;
}

void ReportSlotRun::BeginExport() {
  // An empty report is still exported, but the operator should know why
  // the file shows nothing.
  const std::string empty_cause = config_.EmptyReportCause();
  if (!empty_cause.empty()) Note("empty report: " + empty_cause);
  std::string error;
  if (config_.StartExportingReport(slot_, &error)) {
    stage_ = Stage::kExport;
  } else {
    Note(error);
    stage_ = Stage::kUpload;
  }
}

void ReportSlotRun::Note(const std::string& cause) {
  log_.AppendLine("Report " + std::to_string(slot_ + 1) + ": " + cause);
}

}  // namespace app
