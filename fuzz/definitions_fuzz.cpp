// Fuzz target: the stream forms of the metadata lists (fields, indexes,
// constraints, sequences). The first input byte picks the list; each list
// that loads is written back.
#include "engine/core/schema/constraint_defs.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/schema/index_defs.h"
#include "engine/core/schema/sequence_defs.h"
#include "fuzz/fuzz_support.h"
#include "tests/engine/support/engine_test_cursor.h"

using namespace qbx;

namespace {

// Uses the first byte, modulo four, to choose which list type ReadAndWriteBack is run with, and
// hands it the remaining bytes. AddSeed writes the matching form, a selector byte followed by the
// list's own stream. The enum's values are therefore part of the input format, and a new list
// needs an entry before kListCount, a case in the switch and a seed.
enum DefinitionList : std::uint8_t { kFields, kIndexes, kConstraints, kSequences, kListCount };

void AddSeed(fuzzing::FuzzSeeds& seeds, const char* name, DefinitionList kind,
             const TQBXMetaObjectDefs& list) {
  TQBXMemoryStream stream;
  const std::uint8_t selector = kind;
  // The selector goes in before the list is saved, so that the list's stream starts at byte 1,
  // where the target looks for it.
  stream.WriteBuffer(&selector, 1);
  list.SaveToStream(stream);
  seeds.Add(name, stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Without this check data[0] would be read from nothing and size - 1 would wrap. A single byte
  // passes, leaving the list an empty stream.
  if (size == 0) return 0;
  // Any byte value is usable: 6 leaves 2 and picks the constraints.
  switch (data[0] % kListCount) {
    case kFields: fuzzing::ReadAndWriteBack<TQBXFieldDefs>(data + 1, size - 1); break;
    case kIndexes: fuzzing::ReadAndWriteBack<TQBXIndexDefs>(data + 1, size - 1); break;
    case kConstraints: fuzzing::ReadAndWriteBack<TQBXConstraintDefs>(data + 1, size - 1); break;
    default: fuzzing::ReadAndWriteBack<TQBXSequenceDefs>(data + 1, size - 1); break;
  }
  return 0;
}

void WriteFuzzSeeds(fuzzing::FuzzSeeds& seeds) {
  TQBXFieldDefs fields;
  engine_testing::AddField(fields, "ID", kAdvInteger);
  engine_testing::AddField(fields, "Name", kAdvChar, 10);
  engine_testing::AddField(fields, "Data", kAdvBlob).BlobBlockSize = 64;
  // Runs once the last field is in and before the list is saved, since offsets depend on the
  // fields that come before.
  fields.CalcFieldOffsets();
  AddSeed(seeds, "fields", kFields, fields);

  TQBXIndexDefs indexes;
  TQBXIndexDef& primary = indexes.AddIndexDef();
  primary.Name = "ByID";
  primary.Primary = primary.Unique = true;
  primary.Columns.push_back({"ID", false, false});
  TQBXIndexDef& by_name = indexes.AddIndexDef();
  by_name.Name = "ByName";
  by_name.Columns.push_back({"Name", true, true});
  // A second column with other flags gives the seed an index entry of more than one column.
  by_name.Columns.push_back({"ID", false, false});
  AddSeed(seeds, "indexes", kIndexes, indexes);

  TQBXConstraintDefs constraints;
  TQBXConstraintDefPrimary& key = constraints.AddPrimaryKey();
  key.Name = "PK_Players";
  key.Reference3 = {"ByID", 9};
  key.Columns = {{"ID", 1}};
  TQBXConstraintDefForeignKey& foreign = constraints.AddForeignKey();
  foreign.Name = "FK_Team";
  foreign.Reference1.Name = "Teams";
  foreign.Columns = {{"TeamId", 7}, {"Season", 8}};
  TQBXConstraintDefCheck& check = constraints.AddCheck();
  check.Name = "CK";
  check.Reference3 = {"Kills", 4};
  check.MinValue.SetAsInteger(0);
  constraints.AddNotNull().Name = "NN";
  AddSeed(seeds, "constraints", kConstraints, constraints);

  TQBXSequenceDefs sequences;
  sequences.AddSequenceDef().Name = "Players_ID";
  AddSeed(seeds, "sequences", kSequences, sequences);
}
