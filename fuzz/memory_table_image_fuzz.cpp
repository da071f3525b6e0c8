// Fuzz target: a memory-table image loaded into a memory database; a table
// that loads is walked by every index, changed and dropped with its database.
#include <string>
#include <vector>

#include "engine/storage/codecs/block_codec.h"
#include "engine/storage/memory/memory_database_data.h"
#include "engine/storage/memory/memory_table_data.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/table_fuzz_support.h"

using namespace qbx;
using engine_testing::EngineTestCursor;
using engine_testing::EngineTestSession;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TQBXMemoryStream image;
  fuzzing::FillStream(image, data, size);
  TQBXMemoryDatabaseData database;
  EngineTestSession session(database);
  // The loading cursor lives only inside this lambda, so it is destroyed before the tables are
  // listed, whether the load succeeds or is refused.
  fuzzing::ReadRefusingDamage([&] {
    EngineTestCursor loader(session, "Loading");
    database.GetTableData(loader)->LoadFromStream(&loader, image);
  });
  // The names go into a vector of their own, so the loop does not depend on the database's table
  // list while tables are opened and changed. With no names there is nothing to exercise.
  std::vector<std::string> names;
  database.GetTableNames(names);
  for (const std::string& name : names) {
    // Each table has its own guard, so a refusal in one does not keep the next from being
    // exercised.
    fuzzing::ReadRefusingDamage([&] { fuzzing::ExerciseLoadedTable(session, name, false); });
  }
  return 0;
}

void WriteFuzzSeeds(fuzzing::FuzzSeeds& seeds) {
  TQBXMemoryDatabaseData database;
  EngineTestSession session(database);
  const struct {
    const char* name;
    std::int64_t count;
    bool with_blob;
    std::uint8_t algorithm;
  } tables[] = {{"Empty", 0, false, caNone}, {"Small", 6, true, caNone}, {"Packed", 6, true, caZLIB},
                {"Nodes", 500, false, caNone}};
  for (const auto& table : tables) {
    // The reset destroys the returned cursor at once; the table is then looked up in the database
    // by name.
    fuzzing::MakeSeedTable(session, table.name, table.count, table.with_blob, false).reset();
    TQBXMemoryStream image;
    // Small and Packed hold the same records and differ only in the algorithm passed here.
    dynamic_cast<TQBXMemoryTableData&>(*database.FindTableByName(table.name))
        .SaveToStream(image, table.algorithm, 0, 1);
    seeds.Add(std::string("image_") + table.name, image);
  }
}
