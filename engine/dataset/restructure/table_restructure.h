// Restructuring a table: a new table is built beside the old one from the
// table's restructure definitions, the records are copied into it, and it
// takes the old table's place only when everything before succeeded.
//
// The old table stays locked from the copy until the new table has its
// name (opened exclusively, then under a read-write lock while it is
// deleted), so no other session changes records that the copy has already
// read. Any failure before the old table is deleted leaves it as it
// was and deletes the new table.
#pragma once

#include <string>

#include "engine/dataset/table/table.h"

namespace qbx {

// Rebuilds table (closed) into its RestructureFields, RestructureIndexes and
// RestructureForeignKeys. Records keep their values, converted by the new
// fields; fields are matched by name. Foreign keys of other tables that
// referred to the table refer to the rebuilt one under their old names. AutoInc
// sequences continue from where the old table's stood. Every failure is
// appended to log; true when log did not grow. The table is closed afterwards.
bool RestructureTable(TQBXTable& table, std::string& log);

}  // namespace qbx
