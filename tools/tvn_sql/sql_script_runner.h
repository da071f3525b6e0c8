// Runs SQL text statement by statement against one database and prints what
// each did (see result_printer.h for the forms).
#pragma once

#include <ostream>
#include <string>

namespace tvn_sql {

inline constexpr const char* kMemoryDatabase = "MEMORY";

// database: "MEMORY" (any case) or the path of a database file, created
// when missing. A statement that fails is reported and the next one runs;
// text the lexer cannot read runs nothing. Whether everything succeeded.
// REQUIRES: the engine is started.
bool RunSQLScript(const std::string& database, const std::string& text, std::ostream& out);

}  // namespace tvn_sql
