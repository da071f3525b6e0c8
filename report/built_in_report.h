// The report the statistics browser holds until a report slot loads another
// template: the weekly top killers, on the dataset "frxDBDataset1".
#pragma once

#include "report/report_template.h"

namespace report {

// The name the built-in report's data band reads.
inline constexpr const char* kBuiltInDatasetName = "frxDBDataset1";

// The template's text in the template file format.
const char* BuiltInReportText();
ReportTemplate BuiltInReport();

}  // namespace report
