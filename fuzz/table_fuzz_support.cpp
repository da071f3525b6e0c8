// Seed tables and the work done on loaded tables for the table fuzz targets.
#include "fuzz/table_fuzz_support.h"

#include "engine/core/schema/constraint_defs.h"
#include "engine/core/schema/index_defs.h"
#include "engine/storage/codecs/block_codec.h"

namespace qbx::fuzzing {

using engine_testing::EngineTestCursor;

namespace {

void AddIndex(TQBXIndexDefs& indexes, const char* name, const char* field, bool descending,
              bool primary) {
  TQBXIndexDef& index = indexes.AddIndexDef();
  index.Name = name;
  // A primary index is also unique. The others must accept duplicates: Score is the ID modulo 7,
  // so records 1 and 8 both hold 1.
  index.Primary = index.Unique = primary;
  index.Columns.push_back({field, descending, false});
}

}  // namespace

void WalkBothWays(EngineTestCursor& cursor) {
  cursor.SetBOF();
  // Any result but kGetRecordOk ends the walk, not just reaching the end.
  while (cursor.GetRecord(kGetNext) == kGetRecordOk) {
  }
  cursor.SetEOF();
  while (cursor.GetRecord(kGetPrior) == kGetRecordOk) {
  }
}

std::unique_ptr<EngineTestCursor> MakeSeedTable(engine_testing::EngineTestSession& session,
                                                const std::string& name,
                   std::int64_t count, bool with_blob, bool temporary) {
  TQBXFieldDefs fields;
  engine_testing::AddField(fields, "ID", kAdvInteger);
  engine_testing::AddField(fields, "Name", kAdvChar, 10);
  engine_testing::AddField(fields, "Score", kAdvInteger);
  if (with_blob) {
    TQBXFieldDef& data = engine_testing::AddField(fields, "Data", kAdvBlob);
    data.BlobCompressionAlgorithm = caZLIB;
    data.BlobCompressionMode = 1;
    // The blocks are smaller than the values written below: record 3 gets 103 bytes, which do not
    // fit in one block of 64.
    data.BlobBlockSize = 64;
  }
  // Offsets are worked out only once the last field is in, the optional BLOB included.
  fields.CalcFieldOffsets();
  TQBXIndexDefs indexes;
  AddIndex(indexes, "ByID", "ID", false, true);
  AddIndex(indexes, "ByName", "Name", false, false);
  AddIndex(indexes, "ByScore", "Score", true, false);
  TQBXConstraintDefs constraints;
  auto created = std::make_unique<EngineTestCursor>(session, name);
  EngineTestCursor& cursor = *created;
  cursor.TemporaryTable = temporary;
  cursor.CreateTable(fields, indexes, constraints);
  cursor.Open();
  for (std::int64_t id = 1; id <= count; ++id) {
    cursor.BeginInsert();
    cursor.SetInt("ID", id);
    // Names run against the IDs: with a count of 6, record 1 is "n5" and record 6 is "n0", so
    // ByName and ByID give different orders.
    cursor.SetText("Name", "n" + std::to_string(count - id));
    cursor.SetInt("Score", id % 7);
    if (with_blob && id % 3 == 0) cursor.WriteBlob("Data", std::string(100 + id, 'b'));
    cursor.PostRecord(true);
  }
  // A deletion becomes part of the seed, so a count of 6 leaves five records. The empty table
  // skips this.
  if (count > 2) {
    cursor.SetRecNo(2);
    cursor.DeleteRecord();
  }
  return created;
}

// Nothing is caught here: a refusal at any step skips the rest and reaches the caller's guard, and
// the local cursor is destroyed on the way out.
void ExerciseLoadedTable(engine_testing::EngineTestSession& session, const std::string& name,
                         bool temporary) {
  EngineTestCursor cursor(session, name);
  cursor.TemporaryTable = temporary;
  cursor.Open();
  WalkBothWays(cursor);
  const TQBXIndexDefs& indexes = cursor.GetIndexDefs();
  for (std::int32_t n = 0; n < indexes.GetCount(); ++n) {
    cursor.SetIndexName(indexes.GetIndexDef(n).Name);
    WalkBothWays(cursor);
  }
  cursor.SetIndexName("");
  // The record is posted with no field set, so the engine must accept or refuse it as it stands.
  cursor.BeginInsert();
  cursor.PostRecord(true);
  // The insert moved the cursor, so it is rewound first; if no record can be read, nothing is
  // deleted.
  cursor.SetBOF();
  if (cursor.GetRecord(kGetNext) == kGetRecordOk) cursor.DeleteRecord();
}

}  // namespace qbx::fuzzing
