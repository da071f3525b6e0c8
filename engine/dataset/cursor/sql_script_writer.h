// Writes the open table of a cursor as SQL text of the engine's dialect: a
// DROP TABLE, the CREATE TABLE with its columns, primary key and foreign
// keys, a CREATE INDEX per other index and one INSERT per record the cursor
// shows (its filters and range apply).
//
// The text is meant to be run again, so everything in it reads back the
// same whatever the process's format settings: numbers use "." and the
// shortest digits that give the stored value back, dates go through TODATE
// with a fixed pattern, texts and names are quoted so no name or value can
// end its literal early. Lines end in CR LF; columns are indented by a TAB.
#pragma once

#include <string>

#include "engine/core/cursor/cursor.h"

namespace qbx {

// REQUIRES: the cursor's table is open with its definitions read. With
// InsertRecords the cursor's position and RecordBuffer are restored on
// every way out; errors of reading records and BLOBs pass to the caller.
std::string WriteTableSQLScript(TQBXCursor& cursor, const TQBXSQLScriptOptions& options);

}  // namespace qbx
