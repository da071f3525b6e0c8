// Preparation: walks each master data band's dataset in its current order
// and places the bands on pages.
#pragma once

#include <map>
#include <string>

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

// Prepares the template over the datasets. A data band's dataset must be
// open; the walk leaves it on the record it was on. False with *error when a
// band names an unknown dataset or field, or the dataset raises; *result is
// replaced only on success. An empty template prepares one empty page.
bool PrepareReport(const ReportTemplate& report, const DatasetMap& datasets,
                   const PrepareOptions& options, PreparedReport* result, std::string* error);

}  // namespace report
