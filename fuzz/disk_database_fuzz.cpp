// Fuzz target: the input is a whole database file. Every table it lists is
// opened and worked on the way the manager works on its players: read in
// storage order both ways, found by the value of its first integer column
// (Locate), walked by each index both ways, that row updated, a row
// inserted and one deleted. Damage must end in the engine's refusal of what
// met it; the next step, and the next table, are tried all the same.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/disk/tables/disk_database_data.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/table_fuzz_support.h"
#include "tests/engine/support/disk_database_test_support.h"
#include "tests/engine/support/disk_test_support.h"

using namespace qbx;
using engine_testing::EngineTestCursor;
using engine_testing::EngineTestSession;

namespace {

// A damaged table list may name many tables; a few show every path.
constexpr std::size_t kMostTables = 6;

// The first integer column, or "" when there is none.
std::string IntegerColumn(const EngineTestCursor& cursor) {
  const TQBXFieldDefs& fields = *cursor.CursorFieldDefs;
  for (std::int32_t n = 0; n < fields.GetCount(); ++n) {
    const TQBXFieldDef& field = fields.GetFieldDef(n);
    if (field.AdvancedType == kAdvInteger) return field.Name;
  }
  return "";
}

void LocateAndUpdate(EngineTestCursor& cursor, const std::string& column) {
  cursor.SetBOF();
  if (column.empty() || cursor.GetRecord(kGetNext) != kGetRecordOk || cursor.IsNull(column)) return;
  TQBXVariant value;
  value.SetAsInteger(static_cast<std::int32_t>(cursor.Int(column)));
  if (!cursor.Locate(column, {&value}, false, false)) return;
  cursor.Table()->LockRecord(cursor);
  cursor.Edit();
  cursor.SetInt(column, cursor.Int(column) + 1000);
  cursor.PostRecord(false);
}

void InsertAndDelete(EngineTestCursor& cursor, const std::string& column) {
  cursor.BeginInsert();
  if (!column.empty()) cursor.SetInt(column, 1000001);
  cursor.PostRecord(true);
  cursor.SetBOF();
  if (cursor.GetRecord(kGetNext) == kGetRecordOk) cursor.DeleteRecord();
}

void ExerciseTable(EngineTestSession& session, const std::string& name) {
  EngineTestCursor cursor(session, name);
  cursor.Open();
  fuzzing::ReadRefusingDamage([&] { fuzzing::WalkBothWays(cursor); });
  const std::string column = IntegerColumn(cursor);
  const TQBXIndexDefs& indexes = cursor.GetIndexDefs();
  for (std::int32_t n = 0; n < indexes.GetCount(); ++n) {
    fuzzing::ReadRefusingDamage([&] {
      cursor.SetIndexName(indexes.GetIndexDef(n).Name);
      fuzzing::WalkBothWays(cursor);
    });
  }
  cursor.SetIndexName("");
  fuzzing::ReadRefusingDamage([&] { LocateAndUpdate(cursor, column); });
  fuzzing::ReadRefusingDamage([&] { InsertAndDelete(cursor, column); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::ScratchFile file("disk_database_fuzz", ".qbd");
  test::WriteWholeFile(file.Path(), std::vector<std::uint8_t>(data, data + size));
  TQBXDiskDatabaseData database(file.Path(), TQBXCryptoInfo{}, [](std::int32_t) {});
  std::unique_ptr<EngineTestSession> session;
  fuzzing::ReadRefusingDamage([&] { session = disk_testing::Connect(database); });
  if (session == nullptr) return 0;
  std::vector<std::string> names;
  fuzzing::ReadRefusingDamage([&] { database.GetTableNames(names); });
  if (names.size() > kMostTables) names.resize(kMostTables);
  for (const std::string& name : names) {
    fuzzing::ReadRefusingDamage([&] { ExerciseTable(*session, name); });
  }
  return 0;
}

void WriteFuzzSeeds(fuzzing::FuzzSeeds& seeds) {
  // Small pages, so that a short file has trees of two levels and rows,
  // items and maps on pages of their own.
  const struct {
    const char* name;
    std::int32_t page_size;
    std::int64_t players;
    bool with_blob;
  } files[] = {{"players_512", 512, 60, false}, {"players_blobs_1024", 1024, 24, true}};
  for (const auto& shape : files) {
    disk_testing::FileSettings settings;
    settings.slots = 2;
    settings.page_size = shape.page_size;
    settings.extent_page_count = 4;
    disk_testing::DiskDatabaseFile file(settings, "seed.qbd");
    {
      auto session = disk_testing::Connect(file.Database());
      fuzzing::MakeSeedTable(*session, "u", shape.players, shape.with_blob, false);
      fuzzing::MakeSeedTable(*session, "bans", 0, false, false);
    }
    seeds.Add(shape.name, test::ReadWholeFile(file.Path()));
  }
}
