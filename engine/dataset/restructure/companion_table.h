// A table component on the same database as another: what a rebuild needs
// for its new table and for the tables whose foreign keys it remakes.
#pragma once

#include <memory>

#include "engine/dataset/table/table.h"

namespace qbx {

// A closed table component with like's session, database, in-memory and
// temporary settings and no table name.
std::unique_ptr<TQBXTable> NewCompanionTable(TQBXTable& like);

}  // namespace qbx
