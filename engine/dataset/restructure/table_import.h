// Importing a dataset: a table is created with the dataset's structure and
// filled with its records. A failed import leaves no table behind.
#pragma once

#include <string>

#include "engine/dataset/table/table.h"

namespace host {
class TDataSet;
}

namespace qbx {

// Creates table (closed; its name and database set) from source's structure
// and copies source's records into it. An engine dataset gives its field,
// index and foreign-key definitions; any other gives its host field
// definitions, string columns becoming fixed CHAR columns and wide string
// sizes counted in bytes. Failures are appended to log; true when log did not
// grow. After a failure the table made here is deleted again. The table is
// closed afterwards; a temporary one is kept. Raises what the creation raised
// when it is no std::exception, and 10259 when the table opened without a
// cursor.
bool ImportTable(TQBXTable& table, host::TDataSet& source, std::string& log);

}  // namespace qbx
