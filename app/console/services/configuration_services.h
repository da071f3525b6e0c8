// What the server supervision calls of the configuration and report code:
// the map rotation, the report slots of the hourly job, the statistics
// window's report and the FTP client of the upload.
//
// Results of the report and FTP calls are ignored by the supervision; they are
// there so an implementation can say what happened.
#pragma once

#include <string>

namespace app {

class ConfigurationServices {
 public:
  virtual ~ConfigurationServices() = default;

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
