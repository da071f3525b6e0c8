// One report slot of the hourly job, run a slice at a time: sort the
// statistics table, load the template, prepare the report, export it, then
// upload the slot's local file. Preparing, exporting and uploading each go
// on across slices from where they stopped; the short steps between them run
// whole.
//
// A step that fails is noted in the log window ("Report <n>: ...") and the
// slot goes on as it would have: a report that could not be loaded or
// prepared is not exported (the last good file stays), and the upload is
// still tried, as the local file it sends need not be the one just exported.
// A step that raises ends the slot's work there, noted as "stopped: ...".
//
// Thread safety: none; every call comes from the GUI thread.
#pragma once

#include <string>

#include "platform/time_slice.h"

namespace app {

class ConfigurationServices;
class LogDocument;
class PlayerTables;

class ReportSlotRun {
 public:
  // Everything is borrowed and must outlive the run.
  ReportSlotRun(ConfigurationServices& config, PlayerTables& tables, LogDocument& log);
  ReportSlotRun(const ReportSlotRun&) = delete;
  ReportSlotRun& operator=(const ReportSlotRun&) = delete;

  // Places the run before the first step of slot, dropping a run under way.
  // REQUIRES: 0 <= slot < kReportSlotCount.
  void Start(int slot);
  // Runs steps until the slot is done (true) or out_of_time answers that
  // the slice's time is used up (false; asked within each long step and
  // after each step). At least one step moves on a slice.
  bool Continue(const platform::OutOfTime& out_of_time);
  // Drops the run's work under way (the manager closing).
  void Drop();
  // Drops the work under way and places the run before the slot's first
  // step again (the server stopped: no tick comes until the next launch,
  // and the statistics table is not to stay held meanwhile). Nothing when
  // no slot is under way.
  void Rewind();

 private:
  enum class Stage { kLoad, kPrepare, kExport, kUpload, kUploading, kDone };

  // Runs the current stage (or the part of it that fits); false when its
  // time ran out within it.
  bool RunStage(const platform::OutOfTime& out_of_time);
  // A long stage's slice: true once it is finished, failed or not.
  bool Finished(platform::SliceProgress progress, const std::string& error, Stage next);
  void BeginExport();
  void Note(const std::string& cause);

  ConfigurationServices& config_;
  PlayerTables& tables_;
  LogDocument& log_;
  int slot_ = 0;
  Stage stage_ = Stage::kDone;
};

}  // namespace app
