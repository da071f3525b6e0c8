// Fuzz target: a temporary-table stream loaded into a new temporary table;
// a table that loads is walked by every index, changed and deleted.
#include <string>

#include "engine/storage/temporary/temporary_database_data.h"
#include "engine/storage/temporary/temporary_table_data.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/table_fuzz_support.h"

using namespace qbx;
using engine_testing::EngineTestCursor;
using engine_testing::EngineTestSession;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TQBXMemoryStream stream;
  fuzzing::FillStream(stream, data, size);
  EngineTestSession session(TemporaryDatabase());
  EngineTestCursor loader(session, "FUZZ_LOADER");
  loader.TemporaryTable = true;
  TQBXTableData* loaded = TemporaryDatabase().CreateTableData(loader);
  bool usable = false;
  fuzzing::ReadRefusingDamage([&] {
    loaded->LoadFromStream(&loader, stream);
    usable = true;
  });
  if (!usable) {
    fuzzing::ReadRefusingDamage([&] { loaded->DeleteTable(nullptr, {}); });
    return 0;
  }
  // The last cursor to close a temporary table takes the table with it; one
  // that no cursor could open is deleted here.
  const std::string name = loaded->TableName();
  fuzzing::ReadRefusingDamage([&] { fuzzing::ExerciseLoadedTable(session, name, true); });
  if (TQBXTableData* left = TemporaryDatabase().FindTableByName(name)) {
    fuzzing::ReadRefusingDamage([&] { left->DeleteTable(nullptr, {}); });
  }
  return 0;
}

void WriteFuzzSeeds(fuzzing::FuzzSeeds& seeds) {
  EngineTestSession session(TemporaryDatabase());
  const struct {
    const char* name;
    std::int64_t count;
    bool with_blob;
  } tables[] = {{"FUZZ_EMPTY", 0, false}, {"FUZZ_SMALL", 6, true}, {"FUZZ_NODES", 500, false}};
  for (const auto& table : tables) {
    auto cursor = fuzzing::MakeSeedTable(session, table.name, table.count, table.with_blob, true);
    TQBXMemoryStream stream;
    cursor->Table()->SaveToStream(stream, false);
    seeds.Add(std::string("stream_") + table.name, stream);
  }
}
