// SELECT ... INTO: the shown columns of a query's result become a lasting
// table of their own.
#pragma once

#include <string>

namespace qbx {

class TQBXTable;

// Where INTO puts its table.
struct TQBXIntoTarget {
  std::string SessionName;
  std::string DatabaseName;  // ignored in memory
  std::string TableName;
  bool InMemory = false;
};

// Creates target with the columns result shows (under the names it shows
// them, in its order) and copies every row of result into it. result is an
// open result table; afterwards it stands on its first row. Raises 30394
// when the table exists (a query never overwrites one), 10403 when it
// cannot be made or filled (no table is left behind then).
void CopyResultIntoTable(TQBXTable& result, const TQBXIntoTarget& target);

}  // namespace qbx
