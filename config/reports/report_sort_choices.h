// The report slots' sort choices: each names an index of the player table,
// ascending or descending on one field, in the order the "Pre-Report Sort
// Setup" list shows them.
#pragma once

#include <string>

#include "config/record/config_record.h"

namespace config {

inline constexpr int kReportSortChoices = 34;

// The index name of a sort choice; empty for a choice outside 0 to 33, which
// leaves the table in its default order.
std::string SortChoiceIndexName(int choice);

// The index name of the slot's sort choice (ReportSortIndexName).
// REQUIRES: 0 <= slot < kReportSlots.
std::string ReportSortIndexName(const ConfigRecord& record, int slot);

}  // namespace config
