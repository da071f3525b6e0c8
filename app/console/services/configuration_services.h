// What the server supervision calls of the configuration and report code:
// the manager settings it reads, the map rotation, the report slots of the
// hourly job, the statistics window's report and the FTP client of the upload.
//
// The settings are read at each use, so a dialog's change takes effect at the
// next tick. Texts stop at their first zero byte or at the end of their field.
//
// A report or FTP call that fails says why; the supervision notes it in the
// log window and goes on with the next step or slot. The long ones (preparing,
// exporting, uploading) go a slice at a time, so the window answers between.
#pragma once

#include <cstdint>
#include <string>

#include "platform/time_slice.h"

namespace app {

constexpr int kReportSlotCount = 8;

class ConfigurationServices {
 public:
  virtual ~ConfigurationServices() = default;

  // The game server's executable.
  virtual std::string ServerPath() const = 0;
  // What the manager says when a match ends.
  virtual std::string MatchEndText() const = 0;
  // A timed message's period in seconds (0: off) and its text.
  // REQUIRES: 0 <= index < 6.
  virtual std::int32_t AutoMessageSeconds(int index) const = 0;
  virtual std::string AutoMessageText(int index) const = 0;
  // A report slot's switches and template file. REQUIRES: 0 <= slot < kReportSlotCount.
  virtual bool ReportEnabled(int slot) const = 0;
  virtual bool ReportFtpUpload(int slot) const = 0;
  virtual std::string ReportTemplatePath(int slot) const = 0;

  // Picks and applies the next map in random rotation; nothing in fixed rotation.
  virtual void NextRandomMap() = 0;

  // The index name of a report slot's sort choice; empty when out of range.
  // REQUIRES: 0 <= slot < 8.
  virtual std::string ReportSortIndexName(int slot) = 0;
  // Statistics window's report: empties it and loads a template (a missing file
  // leaves it empty and is no failure). False with *error saying what failed.
  virtual bool LoadReportTemplate(const std::string& template_path, std::string* error) = 0;
  // Prepares the loaded template, discarding the previous result, a slice
  // at a time: the start compiles it (false with *error), each continue
  // places records until it is done or out_of_time stops it.
  virtual bool StartPreparingReport(std::string* error) = 0;
  virtual platform::SliceProgress ContinuePreparingReport(const platform::OutOfTime& out_of_time,
                                                          std::string* error) = 0;
  // Why the report prepared last is empty: its template file was missing,
  // or its data bands printed no line. Empty when it holds data.
  virtual std::string EmptyReportCause() const = 0;
  // Exports the prepared report with the slot's filter into its file, a
  // slice of pages at a time; the start of a slot whose export type exports
  // nothing writes nothing, and its continue answers kDone. False or
  // kFailed with *error naming the file and the cause.
  virtual bool StartExportingReport(int slot, std::string* error) = 0;
  virtual platform::SliceProgress ContinueExportingReport(const platform::OutOfTime& out_of_time,
                                                          std::string* error) = 0;

  // Copies the slot's host, folder, file names, user and password into the FTP client.
  virtual void ApplyFtpSettings(int slot) = 0;
  // The FTP client's upload with the applied settings, a slice at a time:
  // log in (USER, PASS), binary (TYPE I), PORT and STOR of the local file
  // under the host file name, QUIT. False or kFailed with *error saying what
  // failed; the error never holds the password.
  virtual bool StartFtpUpload(std::string* error) = 0;
  virtual platform::SliceProgress ContinueFtpUpload(const platform::OutOfTime& out_of_time,
                                                    std::string* error) = 0;

  // Drops a preparation, export or upload under way (a slot given up, the
  // manager closing): the datasets go back where they were, a half-written
  // export file goes, the FTP connections close.
  virtual void DropReportWork() = 0;
};

}  // namespace app
