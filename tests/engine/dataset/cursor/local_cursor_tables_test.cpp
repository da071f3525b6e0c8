// The local cursor's table operations and definitions on memory and
// temporary tables, and what a closed cursor does.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/base/stream.h"
#include "tests/engine/dataset/cursor/local_cursor_test_support.h"

namespace qbx::local_cursor_testing {
namespace {

using testing_support::ExpectRaises;
using testing_support::Raised;
using testing_support::RaisedCode;

TEST_F(LocalCursorTest, RecordGeometryFollowsTheLastField) {
  auto cursor = MemoryTable({});
  // D ends the last field's record-buffer form, where the record ID starts.
  const TQBXFieldDef& last = cursor->TableFieldDefs->GetFieldDef(2);
  // Index 2 is Data, the last of the three fields MakeFields adds, so the sum of its offset and
  // size closes the field area.
  const std::int32_t d = last.DataOffset + last.DataSize;
  EXPECT_EQ(cursor->RecordDataSize, d);
  EXPECT_EQ(cursor->KeyBufferSize, d + 6);
  EXPECT_EQ(cursor->RecordBufferSize, d + 7);
  // The null bits come first in the record. Three fields fit in one byte of them, so the first
  // field starts at offset 1.
  EXPECT_EQ(cursor->TableFieldDefs->GetFieldDef(0).DataOffset, 1);
  for (std::int32_t i = 0; i < cursor->CursorFieldDefs->GetCount(); ++i) {
    // Without a projection the cursor's fields map one to one onto the table's fields.
    EXPECT_EQ(cursor->CursorFieldDefs->GetFieldDef(i).TableFieldNo, i);
  }
}

TEST_F(LocalCursorTest, CreateTableOfAnExistingMemoryTableReplacesIt) {
  // Destroying the first cursor leaves the table in memory_, so the next CreateTable meets an
  // existing T with three rows.
  MemoryTable({1, 2, 3}).reset();
  auto again = MemoryTable({7});
  EXPECT_EQ(again->IDs(), (std::vector<std::int64_t>{7}));
  // The same cursor creates the table anew and opens what it created.
  CreateAndFill(*again, {8, 9});
  EXPECT_EQ(again->IDs(), (std::vector<std::int64_t>{8, 9}));
  // The cursor was still attached to the old table when it created the new one. It must end up
  // attached exactly once, not a second time.
  EXPECT_EQ(again->TableData()->AttachedCursors().size(), 1u);
}

TEST_F(LocalCursorTest, OpeningAMissingTable) {
  // A memory table is made from the definitions given.
  auto memory = MemoryCursor("NEW");
  TQBXFieldDefs fields;
  MakeFields(fields);
  memory->OpenTable(&fields, nullptr, nullptr);
  memory->InitFieldDefs();
  EXPECT_EQ(memory->GetRecordCount(), 0);
  EXPECT_EQ(memory->TableFieldDefs->GetCount(), 3);
  // A temporary table is not.
  auto temporary = TemporaryCursor("MISSING");
  EXPECT_EQ(Raised([&] { temporary->Open(); }).message,
            "Table not found, table name = MISSING - Native error: 10028");
}

TEST_F(LocalCursorTest, TableOperationsOnAMissingTableNameTheirCode) {
  struct Case {
    const char* name;
    std::int32_t code;
    std::function<void(TestLocalCursor&)> act;
  };
  // The message text is the same for each operation, so the code at its end is all that tells
  // which one failed.
  const std::vector<Case> cases = {
      {"delete", 10027, [](TestLocalCursor& c) { c.DeleteTable(false); }},
      {"empty", 10073, [](TestLocalCursor& c) { c.EmptyTable(); }},
      {"rename", 10151, [](TestLocalCursor& c) { c.RenameTable("OTHER"); }},
      {"rename field", 11166, [](TestLocalCursor& c) { c.RenameField("ID", "KEY"); }},
      {"save", 10154, [](TestLocalCursor& c) {
         TQBXMemoryStream stream;
         c.SaveTableToStream(stream, false, 0, 0);
       }},
      {"foreign key", 11582, [](TestLocalCursor& c) { c.AddForeignKey(TQBXConstraintDefForeignKey()); }},
      {"delete constraint", 11484, [](TestLocalCursor& c) { c.DeleteConstraint("X", {}); }},
      {"record read", 10028, [](TestLocalCursor& c) { c.GetRecord(kGetNext); }},
  };
  for (const Case& c : cases) {
    // Each case gets its own cursor on a name that was never created, so no operation can
    // influence the next.
    auto cursor = MemoryCursor("NOWHERE");
    EXPECT_EQ(Raised([&] { c.act(*cursor); }).message,
              "Table not found, table name = NOWHERE - Native error: " + std::to_string(c.code))
        << c.name;
  }
}

TEST_F(LocalCursorTest, ConstraintChangesNeedAnExclusiveOpen) {
  auto cursor = MemoryTable({1});
  // MemoryTable leaves the cursor open but not exclusive. The table exists here, so these codes
  // differ from the 11484 and 11582 raised for a missing one.
  EXPECT_EQ(Raised([&] { cursor->DeleteConstraint("ByID", {}); }).message,
            "Error - table 'T' is not opened in exclusive mode - Native error: 11486");
  ExpectRaises(11583, [&] { cursor->AddForeignKey(TQBXConstraintDefForeignKey()); });
  // Setting the flag on the already open cursor is enough for the constraint change to be
  // accepted; no reopening is needed.
  cursor->Exclusive = true;
  cursor->DeleteConstraint("ByID", {});
  EXPECT_EQ(cursor->CursorConstraintDefs->GetCount(), 1);  // the cursor's copy is as opened
  // RefreshDefs brings the cursor's copy in line with the table, and the count drops from 1 to 0
  // because the ByID primary key was the only constraint.
  cursor->RefreshDefs();
  EXPECT_EQ(cursor->CursorConstraintDefs->GetCount(), 0);
}

TEST_F(LocalCursorTest, RenameTableCarriesTheNewNameAndEmptyTableEmptiesIt) {
  auto cursor = MemoryTable({1, 2});
  cursor->RenameTable("RENAMED");
  EXPECT_EQ(cursor->TableName, "RENAMED");
  // Renaming drops the cursor's table object, so the cursor has to be opened again, now under the
  // new name, before its rows can be read.
  EXPECT_EQ(cursor->TableData(), nullptr);
  EXPECT_FALSE(memory_session_.TableExists("T"));
  cursor->Open();
  EXPECT_EQ(cursor->IDs(), (std::vector<std::int64_t>{1, 2}));
  cursor->EmptyTable();
  cursor->Open();
  EXPECT_EQ(cursor->GetRecordCount(), 0);
  // Name is the column of the ByName index, which blocks the rename. Data is in no index, so the
  // same call succeeds for it below.
  EXPECT_EQ(RaisedCode([&] { cursor->RenameField("Name", "Title"); }), 11489);  // indexed
  cursor->RenameField("Data", "Payload");
  cursor->Open();
  // A renamed field keeps its position, so Payload is still at index 2.
  EXPECT_EQ(cursor->TableFieldDefs->IndexOfName("Payload"), 2);
  cursor->DeleteTable(false);
  EXPECT_FALSE(memory_session_.TableExists("RENAMED"));
}

TEST_F(LocalCursorTest, ProjectionPicksAndRenamesFields) {
  auto cursor = MemoryTable({1});
  EXPECT_EQ(Raised([&] { cursor->SetProjection({"ID", "Name", "Data"}, {"", ""}); }).message,
            "Error - different lists length. L1 = 3, L2 = 2 - Native error: 10321");
  // Two empty lists have equal lengths and pass the length check, so an empty projection is
  // refused with a code of its own.
  ExpectRaises(10322, [&] { cursor->SetProjection({}, {}); });
  EXPECT_EQ(Raised([&] { cursor->SetProjection({"Nope"}, {""}); }).message,
            "Cannot find field Nope - Native error: 10323");
  EXPECT_EQ(cursor->CursorFieldDefs->GetCount(), 3);  // a refused projection changes nothing

  // Field names are matched without regard to case, and an empty display name keeps the field's
  // own name. The cursor's fields follow the order of the list, not of the table.
  cursor->SetProjection({"name", "ID"}, {"Player", ""});
  ASSERT_EQ(cursor->CursorFieldDefs->GetCount(), 2);
  EXPECT_EQ(cursor->CursorFieldDefs->GetFieldDef(0).Name, "Player");
  // TableFieldNo leads back to the table's definition: Player is cursor field 0 but table field 1,
  // and ID is the reverse.
  EXPECT_EQ(cursor->CursorFieldDefs->GetFieldDef(0).TableFieldNo, 1);
  EXPECT_EQ(cursor->CursorFieldDefs->GetFieldDef(1).Name, "ID");
  EXPECT_EQ(cursor->CursorFieldDefs->GetFieldDef(1).TableFieldNo, 0);
  ASSERT_TRUE(cursor->Find(1));
  EXPECT_EQ(cursor->Text("Player"), "n1");
  // A display name is cut to 255 bytes on a character boundary.
  std::string long_name(254, 'a');
  long_name += "\xC3\xA9";  // two bytes across the limit
  // The name has 254 + 2 = 256 bytes. A plain cut at 255 would keep half of the two-byte
  // character, so the whole character goes and 254 bytes remain.
  cursor->SetProjection({"ID"}, {long_name});
  EXPECT_EQ(cursor->CursorFieldDefs->GetFieldDef(0).Name, std::string(254, 'a'));
}

TEST_F(LocalCursorTest, IndexChangesAndTheirRefusals) {
  auto cursor = MemoryTable({3, 1, 2});
  TQBXIndexDef by_name;
  by_name.Name = "BYNAME";
  by_name.Columns.push_back({"Name", true, false});
  // Index names are compared without regard to case, so BYNAME collides with the ByName index made
  // by CreateAndFill.
  EXPECT_EQ(Raised([&] { cursor->AddIndex(by_name); }).message,
            "Cannot create index 'BYNAME'. Index already exists - Native error: 20022");
  EXPECT_EQ(Raised([&] { cursor->DeleteIndex("Nope"); }).message,
            "Cannot delete index 'Nope'. Index not found - Native error: 20021");
  by_name.Name = "ByNameDesc";
  cursor->AddIndex(by_name);
  EXPECT_NE(cursor->CursorIndexDefs->FindIndexDef("ByNameDesc"), nullptr);
  // The direction takes part in the match: ByName covers the same field but is ascending, so only
  // the new index fits.
  EXPECT_EQ(cursor->FindIndexForFields({"NAME"}, {"DESC"}, {""}), "ByNameDesc");
  cursor->SetIndexName("ByNameDesc");
  // The names n3, n2, n1 in descending order give the IDs 3, 2, 1, although the rows were inserted
  // as 3, 1, 2.
  EXPECT_EQ(cursor->IDs(), (std::vector<std::int64_t>{3, 2, 1}));
  // The cursor goes back to no index name first, so that it isn't running on the index about to be
  // deleted.
  cursor->SetIndexName("");
  cursor->DeleteIndex("BYNAMEDESC");
  EXPECT_EQ(cursor->CursorIndexDefs->FindIndexDef("ByNameDesc"), nullptr);
  cursor->DeleteAllIndexes();
  // The primary index ByID goes as well; none is spared.
  EXPECT_EQ(cursor->GetIndexDefs().GetCount(), 0);
  ExpectRaises(11394, [&] { cursor->ReservedOperation21(); });
}

TEST_F(LocalCursorTest, InitRecordSetsEveryNullBitAndAppliesDefaultsWhenAsked) {
  auto cursor = MemoryCursor("D");
  TQBXFieldDefs fields;
  // Nine fields need nine null bits and so a second byte, which lets the checks below cover more
  // than byte 0.
  for (int i = 0; i < 9; ++i) AddField(fields, "F" + std::to_string(i), kAdvInteger);
  fields.GetFieldDef(3).DefaultValue.SetAsInteger(17);
  TQBXIndexDefs indexes;
  TQBXConstraintDefs constraints;
  cursor->CreateTable(fields, indexes, constraints);
  cursor->Open();
  // Zeroing the buffer first makes sure that set bits found afterwards come from InitRecord and
  // not from earlier contents.
  std::memset(cursor->RecordBuffer, 0, static_cast<std::size_t>(cursor->RecordBufferSize));
  cursor->InitRecord(cursor->RecordBuffer, false);
  // Whole bytes are set, including the seven bits of the second byte that belong to no field.
  EXPECT_EQ(cursor->RecordBuffer[0], 0xFF);
  EXPECT_EQ(cursor->RecordBuffer[1], 0xFF);
  // F3 has a default of 17, yet it stays null when defaults are not asked for.
  EXPECT_EQ(cursor->Text("F3"), "<null>");
  cursor->InitRecord(cursor->RecordBuffer, true);
  EXPECT_EQ(cursor->Int("F3"), 17);
}

TEST_F(LocalCursorTest, AMemoryTableGoesThroughAStreamAndBack) {
  for (const bool compress : {false, true}) {
    SCOPED_TRACE(compress);
    auto cursor = MemoryTable({1, 2, 3});
    // Find also stores the record ID behind the record data, so the edit that follows has the
    // buffer laid out as the dataset would leave it.
    ASSERT_TRUE(cursor->Find(2));
    cursor->Edit();
    // With the BlobBlockSize of 64 set in MakeFields, 300 bytes take at least five blocks, so the
    // round trip covers a BLOB that spans blocks.
    cursor->WriteBlob("Data", std::string(300, 'b'));
    cursor->PostRecord(false);
    ASSERT_EQ(cursor->Status, kCursorStatusOk);
    cursor->CloseTable();
    TQBXMemoryStream stream;
    cursor->SaveTableToStream(stream, compress, 1, 0);
    cursor->DeleteTable(false);
    EXPECT_FALSE(memory_session_.TableExists("T"));

    // Saving leaves the position at the end of what was written, and loading reads from the
    // current position, so the stream is rewound before each load.
    stream.SetPosition(0);
    auto loader = MemoryCursor("T");
    loader->LoadTableFromStream(stream);
    EXPECT_EQ(loader->TableName, "T");
    // The flag must be off again after a load, since a table closed with it set would outlive its
    // last cursor.
    EXPECT_FALSE(loader->KeepTemporaryTable);
    loader->Open();
    EXPECT_EQ(loader->IDs(), (std::vector<std::int64_t>{1, 2, 3}));
    ASSERT_TRUE(loader->Find(2));
    EXPECT_EQ(loader->ReadBlob("Data"), std::string(300, 'b'));
    loader->CloseTable();
    // Loading over an existing table replaces it.
    stream.SetPosition(0);
    loader->LoadTableFromStream(stream);
    loader->Open();
    // Three rows, not six: the second load does not append to the first.
    EXPECT_EQ(loader->GetRecordCount(), 3);
    loader->CloseTable();
    // Both passes share memory_, so the table is removed before the compressed one starts.
    loader->DeleteTable(false);
  }
}

TEST_F(LocalCursorTest, AFailedLoadLeavesNoHalfLoadedTable) {
  TQBXMemoryStream garbage;
  garbage.WriteBuffer("not a table image at all", 24);
  garbage.SetPosition(0);
  auto loader = MemoryCursor("G");
  // Any error will do; which check trips over the garbage is left open.
  EXPECT_NE(Raised([&] { loader->LoadTableFromStream(garbage); }).code, 0);
  EXPECT_EQ(loader->TableData(), nullptr);
  EXPECT_FALSE(memory_session_.TableExists("G"));
  EXPECT_FALSE(loader->KeepTemporaryTable);
}

// --- a closed cursor ---------------------------------------------------------

TEST_F(LocalCursorTest, AClosedCursorRaisesUntilItIsOpenedAgain) {
  auto cursor = MemoryTable({1, 2});
  cursor->CloseTable();
  EXPECT_TRUE(cursor->TableOpen);  // the flag stays, the table object does not
  EXPECT_EQ(cursor->TableData(), nullptr);
  // All ten calls run on the same closed cursor, one after another, so a refused call must not
  // reopen it either.
  const std::vector<std::function<void()>> uses = {
      [&] { cursor->GetRecord(kGetNext); },      [&] { cursor->GetRecordCount(); },
      [&] { cursor->BookmarkValid(); },          [&] { cursor->BeginEdit(); },
      [&] { cursor->PostRecord(true); },         [&] { cursor->DeleteRecord(); },
      [&] { cursor->Find(1); },                  [&] { cursor->LockTableRW(1); },
      [&] { cursor->BeginRead(); },              [&] { cursor->DeleteRecords(); },
  };
  for (std::size_t i = 0; i < uses.size(); ++i) {
    EXPECT_EQ(Raised(uses[i]).code, 10028) << "use " << i;
  }
  cursor->Open();
  // Both rows are still there, so the refused DeleteRecord and DeleteRecords touched nothing.
  EXPECT_EQ(cursor->IDs(), (std::vector<std::int64_t>{1, 2}));
}

TEST_F(LocalCursorTest, AClosedCursorNeverReachesATemporaryTableThatFreedItself) {
  auto cursor = TemporaryCursor("GONE");
  CreateAndFill(*cursor, {1, 2});
  auto second = TemporaryCursor("GONE");
  second->Open();
  second->CloseTable();  // another cursor still holds it: the table stays
  EXPECT_NE(temporary_.FindTableByName("GONE"), nullptr);
  cursor->CloseTable();  // the last cursor: the table deletes itself
  EXPECT_EQ(temporary_.FindTableByName("GONE"), nullptr);
  ExpectRaises(10028, [&] { cursor->GetRecord(kGetNext); });
  // Opening does not bring the table back: a temporary table that is gone is reported as not
  // found.
  ExpectRaises(10028, [&] { cursor->Open(); });
}

TEST_F(LocalCursorTest, AKeptTemporaryTableOutlivesItsLastCursor) {
  auto cursor = TemporaryCursor("KEPT");
  CreateAndFill(*cursor, {4});
  cursor->KeepTemporaryTable = true;
  cursor->CloseTable();
  // The flag counts at the moment of closing. Clearing it afterwards does not remove the table,
  // which still opens with its row.
  cursor->KeepTemporaryTable = false;
  cursor->Open();
  EXPECT_EQ(cursor->IDs(), (std::vector<std::int64_t>{4}));
}

}  // namespace
}  // namespace qbx::local_cursor_testing
