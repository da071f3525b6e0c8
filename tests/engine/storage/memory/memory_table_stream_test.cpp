// Memory tables written to and read back from a stream as "QBS1" images: a
// whole table (indexes, holes, BLOB values) in every compression, the empty
// table, the version and slot edge cases, what a failed load leaves behind,
// and the refusals while cursors use the table.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/base/stream.h"
#include "tests/engine/support/memory_table_test_support.h"
#include "tests/engine/support/raised_error.h"

namespace qbx::memory_testing {
namespace {

using ::testing::ElementsAre;
using testing_support::RaisedCode;

// The tests share one path: build a table in database_, close its cursors, save an image, then
// load it, usually into a second database, and look at the result through a fresh session.
class MemoryTableStreamTest : public MemoryTableTest {
 protected:
  // The image of the listed table (no cursor may be open on it).
  std::unique_ptr<TQBXMemoryStream> SaveImage(const std::string& name, std::uint8_t algorithm = caNone) {
    auto image = std::make_unique<TQBXMemoryStream>();
    ListedTable(database_, name).SaveToStream(*image, algorithm, 0, 1);
    // Rewound so that the caller can load from the first byte.
    image->SetPosition(0);
    return image;
  }

  // Loads image into a new table object of database made for a cursor of
  // the given name (the image renames it).
  static void LoadImage(EngineTestSession& session, TQBXStream& image,
                        const std::string& name = "Loading") {
    // The loader only supplies the name and session for the new table object. It lives until the
    // load has returned or thrown.
    EngineTestCursor loader(session, name);
    session.Database().GetTableData(loader)->LoadFromStream(&loader, image);
  }

  static TQBXMemoryTableData& ListedTable(TQBXDatabaseData& database, const std::string& name) {
    TQBXTableData* table = database.FindTableByName(name);
    // An unknown name throws here instead of being dereferenced; a table of another kind throws
    // from the reference cast below.
    if (table == nullptr) throw std::invalid_argument("no table " + name);
    return dynamic_cast<TQBXMemoryTableData&>(*table);
  }

  // Table T: three indexes, BLOB values (one NULL), a hole at record 2.
  void MakeFullTable(std::uint8_t blob_algorithm) {
    // The layout keeps only a pointer to these definitions, so they must outlive the CreateTable
    // call.
    TQBXIndexDefs indexes;
    MakeThreeIndexes(indexes);
    TableLayout layout;
    layout.indexes = &indexes;
    layout.with_blob = true;
    layout.algorithm = blob_algorithm;
    auto cursor = CreateTable("T", layout);
    Insert(*cursor, 1, "d", 40, std::string(150, 'x'));
    Insert(*cursor, 2, "gone", 0, "deleted value");
    Insert(*cursor, 3, "b", 20);
    Insert(*cursor, 4, "c", 10, "four");
    Insert(*cursor, 5, "a", 30, "five");
    // Record 2 sits in slot 1, so the live rows are left in slots 0, 2, 3 and 4. The cursor goes
    // away on return, which lets the callers save the table.
    cursor->SetRecNo(2);
    cursor->DeleteRecord();
  }

  // Rows, index orders and slots of table name as a cursor of session sees them.
  static std::vector<std::string> Describe(EngineTestSession& session, const std::string& name) {
    EngineTestCursor cursor(session, name);
    cursor.Open();
    std::vector<std::string> facts = Rows(cursor);
    // These names must match the indexes that MakeThreeIndexes defines.
    for (const char* index : {"ByID", "ByName", "ByScore"}) {
      std::string order = index;
      for (std::int64_t id : IDsBy(cursor, index)) order += " " + std::to_string(id);
      facts.push_back(order);
    }
    std::string slots = "slots";
    cursor.SetBOF();
    while (cursor.GetRecord(kGetNext) == kGetRecordOk) slots += " " + std::to_string(cursor.RecordID.PageNo);
    facts.push_back(slots);
    return facts;
  }
};

class MemoryTableImageRoundTrip : public MemoryTableStreamTest,
                                  public ::testing::WithParamInterface<std::uint8_t> {};

TEST_P(MemoryTableImageRoundTrip, LoadsTheSameTableIntoAnotherDatabase) {
  // The BLOBs are always stored with caZLIB while the image's algorithm varies, so the two
  // settings are tested independently.
  MakeFullTable(caZLIB);
  const std::vector<std::string> original = Describe(session_, "T");
  // Pins the original down first; otherwise the comparison after the load could pass on two
  // equally wrong descriptions.
  ASSERT_THAT(original, ElementsAre("1:d:40:" + std::string(150, 'x'), "3:b:20:<null>",
                                    "4:c:10:four", "5:a:30:five", "ByID 1 3 4 5", "ByName 5 3 4 1",
                                    "ByScore 1 5 3 4", "slots 0 2 3 4"));
  std::unique_ptr<TQBXMemoryStream> image = SaveImage("T", GetParam());

  TQBXMemoryDatabaseData other;
  EngineTestSession reader(other);
  LoadImage(reader, *image);
  EXPECT_EQ(other.FindTableByName("Loading"), nullptr) << "the image names the table";
  EXPECT_EQ(Describe(reader, "T"), original);
  EXPECT_EQ(image->GetPosition(), image->GetSize()) << "the stream stands after the image";

  // The loaded table goes on like the original: its slots, keys and IDs.
  EngineTestCursor cursor(reader, "T");
  cursor.Open();
  Insert(cursor, 6, "e", 50, "six");
  // The highest used slot was 4, so the new record goes to 5 and the hole at 1 stays. The unary
  // plus passes the macro a value instead of a reference to the field.
  EXPECT_EQ(+cursor.RecordID.PageNo, 5);
  EXPECT_THAT(IDsBy(cursor, "ByScore"), ElementsAre(6, 1, 5, 3, 4));
}

INSTANTIATE_TEST_SUITE_P(EveryAlgorithm, MemoryTableImageRoundTrip,
                         ::testing::Values(caNone, caZLIB, caBZIP, caPPM));

TEST_F(MemoryTableStreamTest, AnEmptyTableLoadsEmpty) {
  TQBXIndexDefs indexes;
  MakeThreeIndexes(indexes);
  TableLayout layout;
  layout.indexes = &indexes;
  CreateTable("Empty", layout)->CloseTable();
  std::unique_ptr<TQBXMemoryStream> image = SaveImage("Empty");
  TQBXMemoryDatabaseData other;
  EngineTestSession reader(other);
  LoadImage(reader, *image);
  EngineTestCursor cursor(reader, "Empty");
  cursor.Open();
  EXPECT_EQ(cursor.GetRecordCount(), 0);
  // An insert after the load shows that the empty indexes accept keys.
  Insert(cursor, 1, "a", 1);
  EXPECT_THAT(IDsBy(cursor, "ByName"), ElementsAre(1));
}

TEST_F(MemoryTableStreamTest, TheLastPartialBitmapByteIsWalked) {
  TableLayout layout;
  layout.allocation_step = 100;
  auto cursor = CreateTable("Slots", layout);
  InsertNumbered(*cursor, 300);
  // 300 slots need 37 full bitmap bytes (296 bits) and 4 bits of another. Deleting the first
  // record 296 times leaves only the rows whose bits are in that last byte.
  for (int i = 0; i < 296; ++i) {
    cursor->SetRecNo(1);
    cursor->DeleteRecord();
  }
  cursor->CloseTable();
  std::unique_ptr<TQBXMemoryStream> image = SaveImage("Slots");
  TQBXMemoryDatabaseData other;
  EngineTestSession reader(other);
  LoadImage(reader, *image);
  // The capacity comes back as it was saved, though only four records are alive.
  EXPECT_EQ(ListedTable(other, "Slots").MemoryRecords()->Capacity(), 300);
  EngineTestCursor loaded(reader, "Slots");
  loaded.Open();
  EXPECT_THAT(loaded.Column("ID"), ElementsAre(297, 298, 299, 300));
}

TEST_F(MemoryTableStreamTest, AnOlderVersionIsRefusedAndTheTableKeepsItsName) {
  CreateTable("V")->CloseTable();
  // Each pair is a version and the expected error, with 0 for a load that succeeds.
  for (const auto& [version, code] : std::vector<std::pair<double, int>>{{1.01, 10454}, {4.2, 0}}) {
    std::unique_ptr<TQBXMemoryStream> image = SaveImage("V");
    // The version is a double at byte 4 of the image. It is overwritten in place, and the stream
    // is then rewound for the load.
    image->SetPosition(4);
    image->WriteBuffer(&version, 8);
    image->SetPosition(0);
    TQBXMemoryDatabaseData other;
    EngineTestSession reader(other);
    EXPECT_EQ(RaisedCode([&] { LoadImage(reader, *image, "Former"); }), code) << version;
    // An accepted image renames the table to V; a refused one leaves it as Former.
    EXPECT_NE(other.FindTableByName(code == 0 ? "V" : "Former"), nullptr) << version;
  }
}

TEST_F(MemoryTableStreamTest, LoadingReplacesWhatTheTableHeld) {
  CreateTable("Small")->CloseTable();
  std::unique_ptr<TQBXMemoryStream> image = SaveImage("Small");
  // Frees the name Small in this database, because the load below gives it to the table now called
  // Big.
  NewCursor("Small")->DeleteTable(false);
  TableLayout layout;
  layout.with_blob = true;
  auto cursor = CreateTable("Big", layout);
  Insert(*cursor, 1, "a", 1, "value");
  // Taken while the cursor is open, to check later that the replaced table's BLOB block was
  // released.
  const std::uint32_t handle = DataHandle(*cursor);
  cursor->CloseTable();
  LoadImage(session_, *image, "Big");
  EXPECT_EQ(database_.FindTableByName("Big"), nullptr);
  EXPECT_FALSE(BlockAlive(handle));
  auto loaded = OpenCursor("Small");
  EXPECT_EQ(loaded->GetRecordCount(), 0);
  // The field list comes from the image, so Big's Data field is gone.
  EXPECT_EQ(loaded->CursorFieldDefs->IndexOfName("Data"), -1);
}

TEST_F(MemoryTableStreamTest, AFaultAfterTheHeaderDeletesTheTable) {
  TableLayout layout;
  layout.with_blob = true;
  auto cursor = CreateTable("Cut", layout);
  InsertNumbered(*cursor, 3);
  cursor->CloseTable();
  std::unique_ptr<TQBXMemoryStream> image = SaveImage("Cut");
  // Only the tail is cut off, so the load gets past the header before it fails. Both names are
  // checked below because the table may have been renamed by then.
  image->SetSize(image->GetSize() - 5);
  TQBXMemoryDatabaseData other;
  EngineTestSession reader(other);
  EXPECT_NE(RaisedCode([&] { LoadImage(reader, *image); }), 0);
  EXPECT_EQ(other.FindTableByName("Cut"), nullptr);
  EXPECT_EQ(other.FindTableByName("Loading"), nullptr);
}

TEST_F(MemoryTableStreamTest, SavingAndLoadingAreRefusedWhileACursorIsOpen) {
  auto cursor = CreateTable("Busy");
  TQBXMemoryTableData& table = Table(*cursor);
  TQBXMemoryStream stream;
  EXPECT_EQ(RaisedCode([&] { table.SaveToStream(stream, caNone, 0, 1); }), 10153);
  EXPECT_EQ(RaisedCode([&] { table.LoadFromStream(cursor.get(), stream); }), 10152);
  // The cursor is still open here, so this code shows that a null cursor is reported ahead of the
  // table being in use.
  EXPECT_EQ(RaisedCode([&] { table.LoadFromStream(nullptr, stream); }), 11607);
}

TEST_F(MemoryTableStreamTest, ObjectIDsGivenAfterALoadFollowTheImagesOnes) {
  TQBXIndexDefs indexes;
  MakeThreeIndexes(indexes);
  TableLayout layout;
  layout.indexes = &indexes;
  CreateTable("Ids", layout)->CloseTable();
  // Fields and indexes draw on the same ID numbers, so the highest is sought over both lists.
  std::int32_t highest = 0;
  const TQBXMemoryTableData& table = ListedTable(database_, "Ids");
  for (std::int32_t i = 0; i < table.FieldDefs().GetCount(); ++i) {
    highest = std::max(highest, table.FieldDefs().GetItem(i).ObjectID);
  }
  for (std::int32_t i = 0; i < table.IndexDefs().GetCount(); ++i) {
    highest = std::max(highest, table.IndexDefs().GetItem(i).ObjectID);
  }
  std::unique_ptr<TQBXMemoryStream> image = SaveImage("Ids");
  TQBXMemoryDatabaseData other;
  // Shows that the new database starts below the image's IDs; without that, the check after the
  // load would prove nothing.
  EXPECT_LT(other.GetNextObjectID(), highest);
  EngineTestSession reader(other);
  LoadImage(reader, *image);
  EXPECT_GT(other.GetNextObjectID(), highest);
}

}  // namespace
}  // namespace qbx::memory_testing
