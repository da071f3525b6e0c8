// Creating a table from host field and index definitions in a database
// file: what comes back after the table and the file were closed, which
// definitions win, and what creation refuses.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/dataset/table/table_test_support.h"

namespace qbx::table_testing {
namespace {

// The tests fill a table's definition lists, call CreateTable, and then check what the same
// component or a second one on the same name reports. DefinePlayers only fills the lists; nothing
// is created until the test calls CreateTable. Its order is part of the contract: records are
// appended by position, and several tests look fields and indexes up by position, so moving or
// adding a definition means changing those tests too.
class TableCreateTest : public TableTest {
 protected:
  // Players: ID AutoInc, Name string 20 (required), Score integer, Ratio
  // float, Note memo; a primary, a unique case-insensitive and a descending index.
  void DefinePlayers(TQBXTable& table) {
    table.FieldDefs().Add("ID", host::ftAutoInc);
    table.FieldDefs().Add("Name", host::ftString, 20, true);
    table.FieldDefs().Add("Score", host::ftInteger);
    table.FieldDefs().Add("Ratio", host::ftFloat);
    table.FieldDefs().Add("Note", host::ftMemo);
    table.IndexDefs().Add("ByID", "ID", host::ixPrimary);
    table.IndexDefs().Add("ByName", "Name", host::ixUnique | host::ixCaseInsensitive);
    table.IndexDefs().Add("ByScore", "Score", host::ixDescending);
  }
};

TEST_F(TableCreateTest, ATableReadsBackItsDefinitionsAndRecordsAfterTheFileWasClosed) {
  {
    // The scope ends this component before the database is reopened, so the checks below cannot be
    // answered from definitions it still holds.
    auto table = NewTable("Players");
    DefinePlayers(*table);
    table->CreateTable();
    table->Open();
    // The first value is NULL so that the AutoInc field supplies the ID: Ann gets 1 and Bob gets
    // 2, as checked at the end.
    table->AppendRecord({host::Variant(), host::Variant("Ann"), host::Variant(30),
                         host::Variant(1.5), host::Variant("first note")});
    // Only three of the five values are given, which leaves Ratio and Note NULL; the last check of
    // this test relies on that.
    table->AppendRecord({host::Variant(), host::Variant("Bob"), host::Variant(10)});
    table->Close();
  }
  ReopenDatabase();

  auto table = NewTable("Players");
  EXPECT_TRUE(table->Exists());
  table->Open();
  struct Expected {
    const char* name;
    host::TFieldType type;
    int size;
    bool required;
  };
  // A size of 0 here means that the size is not compared, since only the string field was defined
  // with one.
  const std::vector<Expected> fields = {{"ID", host::ftAutoInc, 0, false},
                                        {"Name", host::ftString, 20, true},
                                        {"Score", host::ftInteger, 0, false},
                                        {"Ratio", host::ftFloat, 0, false},
                                        {"Note", host::ftMemo, 0, false}};
  // This has to be an ASSERT: the loop runs to the table's own count and would read past the end
  // of the expected list if there were more definitions.
  ASSERT_EQ(table->FieldDefs().Count(), static_cast<int>(fields.size()));
  for (int i = 0; i < table->FieldDefs().Count(); ++i) {
    const host::TFieldDef& def = table->FieldDefs()[i];
    SCOPED_TRACE(def.Name);
    EXPECT_EQ(def.Name, fields[i].name);
    EXPECT_EQ(def.DataType, fields[i].type);
    if (fields[i].size != 0) { EXPECT_EQ(def.Size, fields[i].size); }
    EXPECT_EQ(def.Required, fields[i].required);
  }

  table->IndexDefs().Update();
  ASSERT_EQ(table->IndexDefs().Count(), 3);
  const host::TIndexDef& by_id = table->IndexDefs().Find("ByID");
  EXPECT_EQ(by_id.Fields, "ID");
  EXPECT_EQ(by_id.Options, host::ixPrimary);
  const host::TIndexDef& by_name = table->IndexDefs().Find("ByName");
  // Options comes back as ixUnique alone, although ixCaseInsensitive was passed too.
  // Case-insensitivity is reported by naming the field in CaseInsFields, just as the descending
  // index names its field in DescFields.
  EXPECT_EQ(by_name.Options, host::ixUnique);
  EXPECT_EQ(by_name.CaseInsFields, "Name");
  EXPECT_EQ(table->IndexDefs().Find("ByScore").DescFields, "Score");

  ASSERT_EQ(table->RecordCount(), 2);
  // ByScore is descending, so Ann with 30 comes before Bob with 10.
  table->SetIndexName("ByScore");
  table->First();
  EXPECT_EQ(table->FieldByName("Name")->AsString(), "Ann");
  EXPECT_EQ(table->FieldByName("ID")->AsInteger(), 1);
  // An exact comparison works because 1.5 has an exact binary representation.
  EXPECT_EQ(table->FieldByName("Ratio")->AsFloat(), 1.5);
  EXPECT_EQ(table->FieldByName("Note")->AsString(), "first note");
  table->Next();
  EXPECT_EQ(table->FieldByName("Name")->AsString(), "Bob");
  EXPECT_EQ(table->FieldByName("ID")->AsInteger(), 2);
  EXPECT_TRUE(table->FieldByName("Note")->IsNull());
}

TEST_F(TableCreateTest, TheCreatedKeysAndRequiredFieldsHold) {
  auto table = NewTable("Players");
  DefinePlayers(*table);
  table->CreateTable();
  table->Open();
  table->AppendRecord({host::Variant(), host::Variant("Ann"), host::Variant(1)});
  // The unique index ignores case.
  EXPECT_THROW(table->AppendRecord({host::Variant(), host::Variant("ANN"), host::Variant(2)}),
               host::DatabaseError);
  // Name is required.
  EXPECT_THROW(table->AppendRecord({host::Variant(), host::Variant(), host::Variant(3)}),
               host::DatabaseError);
  // Cancel drops any entry still pending after the refused appends, so that only Ann's record is
  // left to count.
  table->Cancel();
  EXPECT_EQ(table->RecordCount(), 1);
}

TEST_F(TableCreateTest, EngineSpecificDefinitionsWinOverTheHostOnes) {
  auto table = NewTable("Wide");
  // This field appears in the host list only. If creation merged the two lists, the count below
  // would be 3 instead of 2.
  table->FieldDefs().Add("Ignored", host::ftInteger);
  // Add returns a reference to the new definition, which is filled in place. Each one is completed
  // before the next Add, so the test does not depend on earlier references staying valid.
  TQBXAdvFieldDef& text = table->AdvFieldDefs().Add();
  text.Name = "Text";
  text.DataType = kAdvWideVarchar;
  text.Size = 12;
  TQBXAdvFieldDef& big = table->AdvFieldDefs().Add();
  big.Name = "Big";
  big.DataType = kAdvLargeInt;
  table->CreateTable();
  ASSERT_EQ(table->FieldDefs().Count(), 2);
  EXPECT_EQ(table->FieldDefs()[0].Name, "Text");
  EXPECT_EQ(table->FieldDefs()[1].Name, "Big");

  // The second component is given no definitions, so both of its lists must come from the stored
  // table. The wide type is kept as such in the engine's list and appears as ftWideString in the
  // host's.
  auto reopened = NewTable("Wide");
  reopened->Open();
  ASSERT_EQ(reopened->AdvFieldDefs().GetCount(), 2);
  EXPECT_EQ(reopened->AdvFieldDefs().GetItem(0).DataType, kAdvWideVarchar);
  EXPECT_EQ(reopened->FieldDefs()[0].DataType, host::ftWideString);
}

TEST_F(TableCreateTest, AnOpenTakesAStoredTablesOwnDefinitionsAndMakesAMissingMemoryTable) {
  {
    auto table = NewTable("Players");
    DefinePlayers(*table);
    table->CreateTable();
  }
  // What the host lists hold before an open does not matter to a stored
  // table, not even an index on a field it lacks.
  auto stored = NewTable("Players");
  stored->FieldDefs().Add("Other", host::ftFloat);
  stored->IndexDefs().Add("ByMissing", "Missing", 0);
  stored->Open();
  ASSERT_EQ(stored->FieldDefs().Count(), 5);
  EXPECT_EQ(stored->FieldDefs()[1].Name, "Name");
  ASSERT_EQ(stored->IndexDefs().Count(), 3);
  // The indexes are listed in the order DefinePlayers added them, which puts ByScore at position
  // 2.
  EXPECT_EQ(stored->IndexDefs()[2].Name, "ByScore");
  EXPECT_EQ(stored->IndexDefs()[2].Fields, "Score");
  EXPECT_GE(stored->IndexDefs().IndexOf("ByName"), 0);

  // An in-memory table that does not exist yet is made from them.
  auto memory = NewTable("Scratch");
  // This has to be set before Open: an ordinary table that does not exist makes Open raise, as the
  // last test shows.
  memory->SetInMemory(true);
  memory->FieldDefs().Add("ID", host::ftInteger);
  memory->FieldDefs().Add("Label", host::ftString, 8);
  memory->IndexDefs().Add("ByLabel", "Label", host::ixDescending);
  memory->Open();
  memory->AppendRecord({host::Variant(1), host::Variant("a")});
  memory->AppendRecord({host::Variant(2), host::Variant("b")});
  ASSERT_EQ(memory->FieldDefs().Count(), 2);
  EXPECT_EQ(memory->FieldDefs()[1].Name, "Label");
  ASSERT_EQ(memory->IndexDefs().Count(), 1);
  EXPECT_EQ(memory->IndexDefs()[0].DescFields, "Label");
  memory->SetIndexName("ByLabel");
  // Descending by Label puts "b" before "a", so the record with ID 2 comes first although it was
  // appended second.
  memory->First();
  EXPECT_EQ(memory->Fields()[0]->AsInteger(), 2);
  memory->Close();
  memory->DeleteTable(false);
}

TEST_F(TableCreateTest, CreationIsRefusedWithoutANameOrOnAnOpenTable) {
  auto unnamed = NewTable("");
  unnamed->FieldDefs().Add("ID", host::ftInteger);
  // The field list is valid, so the empty name is the only thing left to refuse.
  EXPECT_EQ(RaisedDatabaseError([&] { unnamed->CreateTable(); }), "Missing TableName property");

  auto table = NewTable("T");
  table->FieldDefs().Add("ID", host::ftInteger);
  table->CreateTable();
  table->Open();
  // The table also exists by now, so the message is compared to show that the open state is what
  // gets reported.
  EXPECT_EQ(RaisedDatabaseError([&] { table->CreateTable(); }),
            "Cannot perform this operation on an open dataset");
}

TEST_F(TableCreateTest, ATableThatWasNeverCreatedDoesNotExistAndCannotOpen) {
  auto table = NewTable("Missing");
  EXPECT_FALSE(table->Exists());
  // Only the quoted table name is looked for, which leaves the rest of the message free to change.
  EXPECT_NE(Raised([&] { table->Open(); }).message.find("'Missing'"), std::string::npos);
  EXPECT_FALSE(table->Active());
}

}  // namespace
}  // namespace qbx::table_testing
