// The report component: a template, the datasets it reads by name, and the
// last prepared report, which the exports write.
#pragma once

#include <memory>
#include <string>

#include "platform/time_slice.h"
#include "report/export_format.h"
#include "report/export_run.h"
#include "report/prepared_report.h"
#include "report/report_preparer.h"
#include "report/report_template.h"

namespace report {

class Report {
 public:
  Report() = default;
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  const ReportTemplate& Template() const { return template_; }
  void SetTemplate(ReportTemplate value) { template_ = std::move(value); }
  // Empties the template; the prepared report stays until the next Prepare.
  void Clear() { template_ = ReportTemplate(); }
  // Empties the template, then fills it from the file when the file exists
  // (a missing file leaves it empty and is no error). False with *error when
  // the file exists but cannot be read or parsed; the template stays empty.
  bool LoadFromFile(const std::string& path, std::string* error);

  // Makes dataset (borrowed) readable as name by the template's bands.
  void SetDataset(const std::string& name, host::TDataSet* dataset) { datasets_[name] = dataset; }
  const DatasetMap& Datasets() const { return datasets_; }

  // Prepares the template, discarding the previously prepared report. On
  // failure the prepared report is empty and *error says why.
  bool Prepare(std::string* error, const PrepareOptions& options = {});
  // The same in slices. StartPreparing discards the prepared report and
  // compiles the template (false with *error, as Prepare fails); each
  // ContinuePreparing places records until the report is prepared (kDone)
  // or out_of_time stops it (kMore). kFailed with *error leaves the prepared
  // report empty. Starting again drops a preparation under way.
  bool StartPreparing(std::string* error, const PrepareOptions& options = {});
  platform::SliceProgress ContinuePreparing(const platform::OutOfTime& out_of_time, std::string* error);
  // Drops a preparation under way; the prepared report stays empty.
  void StopPreparing() { preparer_.reset(); }
  const PreparedReport& Prepared() const { return *prepared_; }

  // Writes the prepared report; see ExportReport.
  bool Export(ExportFormat format, const std::string& path, std::string* error,
              const ExportOptions& options = {}) const {
    return ExportReport(prepared_, format, path, options, error);
  }
  // Starts writing the prepared report in slices; see ExportRun. The run
  // keeps the report it started with, whatever is prepared meanwhile.
  std::unique_ptr<ExportRun> StartExport(ExportFormat format, const std::string& path, std::string* error,
                                         const ExportOptions& options = {}) const {
    return ExportRun::Start(prepared_, format, path, options, error);
  }

 private:
  ReportTemplate template_;
  DatasetMap datasets_;
  // Frees pages of the report prepared before, some pages a piece, until
  // none is left or out_of_time stops it.
  void ReleaseRetired(const platform::OutOfTime& out_of_time);

  std::shared_ptr<PreparedReport> prepared_ = std::make_shared<PreparedReport>();
  std::unique_ptr<ReportPreparer> preparer_;  // a preparation under way
  // The report prepared before a sliced preparation began, while only this
  // component holds it: freeing a long report's texts takes tens of
  // milliseconds, so the preparation's slices free it a piece at a time.
  std::shared_ptr<PreparedReport> retired_;
};

}  // namespace report
