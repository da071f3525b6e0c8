// The walk every job of the third connection makes: each record the table's
// filter text admits, once, edited, changed by the job's step and posted;
// and the ranking order the ranking users set and take away again.
#pragma once

#include <functional>
#include <string>

#include "engine/dataset/table/table.h"

namespace stats {

// Visits the records with FindFirst and FindNext (which follow the filter
// text also while Filtered is off); for each: Edit, step, Post. The walk
// follows the table's current index; the step must not change a field that
// index is keyed on. An error of Edit, the step or Post cancels the pending
// edit and is raised; records posted before it keep their new values.
// Returns the number of records visited.
int EditEveryRecord(qbx::TQBXTable& table, const std::function<void(qbx::TQBXTable&)>& step);

// Runs steps with table filtered by the empty filter text (every record
// passes) in the order of index_name; afterwards, also when steps raise,
// the table is unfiltered with no filter text and no index name, since the
// weekly walks run in whatever order the connection is left in.
void InIndexOrder(qbx::TQBXTable& table, const std::string& index_name, const std::function<void()>& steps);

}  // namespace stats
