// PSExecuteStatement's side in the SQL processor's layer: the SQL text a
// provider writes made into the engine's, run by a query component.
#pragma once

#include <string>

#include "dataset_base/params.h"

namespace qbx {

// The provider's text as the engine reads it, statement by statement: an
// identifier the provider quoted "@ name @" becomes "[name]", a quoted
// string is written in double quotes, each statement ends with ";" and a
// line break. Raises the lexer's errors.
std::string ProviderSQLToEngineSQL(const std::string& sql, const host::TParams& params);

// The n-th "?" outside strings and bracketed names (from 0) becomes ":" and
// the n-th parameter's name, after that parameter is renamed "P" and n; a
// "?" past the last parameter is kept.
std::string BindPlaceholders(const std::string& sql, host::TParams& params);

// Registers the runner TQBXDataSet::PSExecuteStatement uses; once is enough.
void RegisterProviderStatements();

}  // namespace qbx
