// What the server supervision calls of the configuration and report code:
// the manager settings it reads, the map rotation, the report slots of the
// hourly job, the statistics window's report and the FTP client of the upload.
//
// The settings are read at each use, so a dialog's change takes effect at the
// next tick. Texts stop at their first zero byte or at the end of their field.
//
// Results of the report and FTP calls are ignored by the supervision; they are
// there so an implementation can say what happened.
#pragma once

#include <cstdint>
#include <string>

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
  // leaves it empty), then prepares it, discarding the previous result.
  virtual bool LoadReportTemplate(const std::string& template_path) = 0;
  virtual bool PrepareReport() = 0;
  // Exports the prepared report with the slot's filter into its file.
  virtual bool ExportReport(int slot) = 0;

  // Copies the slot's host, folder, file names, user and password into the FTP client.
  virtual void ApplyFtpSettings(int slot) = 0;
  // The FTP client, each call waiting for its end.
  virtual bool FtpConnect() = 0;
  virtual bool FtpSetTransferType() = 0;
  virtual bool FtpPut() = 0;
  virtual bool FtpQuit() = 0;
};

}  // namespace app
