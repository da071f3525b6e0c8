// What the two table-stream fuzz targets share: a table of every shape the
// seeds need, made through a test cursor, and the work done on a table that
// loaded from damaged bytes (every index walked both ways, a record added
// and one deleted), which must end in the engine's refusal or succeed.
#pragma once

#include <memory>
#include <string>

#include "tests/engine/support/engine_test_cursor.h"

namespace qbx::fuzzing {

// Creates table name in the session's database: ID, Name and Score, a BLOB
// field when asked, indexes ByID (primary), ByName and ByScore
// (descending), records 1..count, every third one with a BLOB value.
// temporary: the cursor makes a temporary table. Returns the open cursor.
std::unique_ptr<engine_testing::EngineTestCursor> MakeSeedTable(engine_testing::EngineTestSession& session, const std::string& name,
                   std::int64_t count, bool with_blob, bool temporary);

// Reads the cursor's records from first to last, then from last to first.
void WalkBothWays(engine_testing::EngineTestCursor& cursor);

// Walks, changes and closes table name through a new cursor.
void ExerciseLoadedTable(engine_testing::EngineTestSession& session, const std::string& name,
                         bool temporary);

}  // namespace qbx::fuzzing
