// Preparation: walks each master data band's dataset in its current order
// and places the bands on pages, whole or a slice at a time.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/time_slice.h"
#include "report/prepared_report.h"
#include "report/report_template.h"

namespace host {
class TDataSet;
}

namespace report {

// The datasets a template may name, by the name its bands use (borrowed).
using DatasetMap = std::map<std::string, host::TDataSet*>;

struct PrepareOptions {
  std::string date_text;  // what "[Date]" prints; empty: today in the short date format
  int page_limit = 0;     // stop after this many pages (a preview); 0: every record
};

// A preparation that keeps its place between slices: the data band it is
// walking, the record it reached (as a bookmark, so that others may move
// the dataset between slices) and the page being built. While a data band is
// walked its dataset's controls stay disabled, across slices, so views of it
// are refreshed once, at the end; the dataset goes back to the record it was
// on when the band ends or the preparer is destroyed.
//
// The result is the same, page for page, however the work is sliced.
class ReportPreparer {
 public:
  // Compiles the template (copied: it may change while the preparation
  // runs) against the datasets (borrowed; they must outlive the preparer).
  // Null with *error when a band names an unknown dataset or field, or a
  // data band's dataset is not open.
  static std::unique_ptr<ReportPreparer> Start(const ReportTemplate& report, const DatasetMap& datasets,
                                               const PrepareOptions& options, std::string* error);
  ~ReportPreparer();
  ReportPreparer(const ReportPreparer&) = delete;
  ReportPreparer& operator=(const ReportPreparer&) = delete;

  // Places records until the report is complete or out_of_time answers
  // that a record as long as the slice's longest would not fit (at least
  // one record a slice). kFailed with *error when the dataset raised; the
  // preparation cannot go on then.
  platform::SliceProgress Continue(const platform::OutOfTime& out_of_time, std::string* error);

  // The prepared report. REQUIRES: Continue answered kDone.
  PreparedReport TakeResult();

 private:
  class Walk;
  ReportPreparer() = default;

  std::unique_ptr<Walk> walk_;
};

// Prepares the template over the datasets in one call. A data band's dataset
// must be open; the walk leaves it on the record it was on. False with
// *error when a band names an unknown dataset or field, or the dataset
// raises; *result is replaced only on success. An empty template prepares
// one empty page.
bool PrepareReport(const ReportTemplate& report, const DatasetMap& datasets,
                   const PrepareOptions& options, PreparedReport* result, std::string* error);

}  // namespace report
