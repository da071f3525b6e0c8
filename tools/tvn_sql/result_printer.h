// How tvn_sql writes what a statement did:
//
//   result     a header line of the column names, then one line per row;
//              values separated by one TAB, NULL written as NULL, and a
//              backslash, TAB, CR or LF inside a value written as \\ \t
//              \r \n so that every row stays one line; an empty line
//              follows the last row
//   change     "Rows affected: <n>"
//   error      "ERROR <code>: <message>" on one line (code 0 for an error
//              without a native code)
#pragma once

#include <exception>
#include <ostream>

namespace host {
class TDataSet;
}

namespace tvn_sql {

// Writes every row of the open dataset, from the first; leaves it at the end.
void PrintResult(host::TDataSet& dataset, std::ostream& out);
void PrintRowsAffected(long long rows, std::ostream& out);
// REQUIRES: error holds an exception.
void PrintError(const std::exception_ptr& error, std::ostream& out);

}  // namespace tvn_sql
