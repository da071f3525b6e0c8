// How PSExecuteStatement runs its SQL. A statement runs through a query
// component, which lives in the SQL processor's layer above this one: that
// layer registers the runner when its first query component is made.
//
// Thread safety: registered once, before any provider asks; read after.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "dataset_base/dataset.h"
#include "dataset_base/params.h"

namespace qbx {

class TQBXDataSet;

// Runs sql with params in dataset's database and session; the rows
// affected. With result_set, the query that ran is handed over there.
using TQBXProviderStatementRunner =
    std::function<int(const TQBXDataSet& dataset, const std::string& sql,
                      const host::TParams& params, std::unique_ptr<host::TDataSet>* result_set)>;

void RegisterProviderStatementRunner(TQBXProviderStatementRunner runner);

// The registered runner; null before any registration.
const TQBXProviderStatementRunner& ProviderStatementRunner();

}  // namespace qbx
