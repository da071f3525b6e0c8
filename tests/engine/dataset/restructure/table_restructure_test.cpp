// Restructuring a table on a database file: fields added, dropped, retyped
// and reordered with the records kept; a record that does not convert fails
// the whole restructure and leaves the table as it was; indexes, the table's
// own foreign keys and those of other tables survive; AutoInc sequences go on
// from where they stood.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/base/name_case.h"
#include "tests/engine/dataset/restructure/restructure_test_support.h"

namespace qbx::restructure_testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The definitions of the names, in that order, copied from defs.
void KeepInOrder(TQBXAdvFieldDefs& defs, const std::vector<std::string>& names) {
  // The names are collected in a second list because defs is still needed for the lookups.
  // Assigning it back replaces everything, so a field left out is dropped. Each name must exist in
  // defs, as the result of Find is dereferenced unchecked.
  TQBXAdvFieldDefs kept;
  for (const std::string& name : names) kept.Add().Assign(*defs.Find(name));
  defs.Assign(kept);
}

// Appends the field at the end and returns a reference to it. The size stays 0 for types that need
// none, such as integers.
TQBXAdvFieldDef& AddField(TQBXAdvFieldDefs& defs, const std::string& name,
                          AdvancedFieldType type, std::int32_t size = 0) {
  TQBXAdvFieldDef& field = defs.Add();
  field.Name = name;
  field.DataType = type;
  field.Size = size;
  return field;
}

// A match at position 0 means the name starts with the prefix. The tests use this to show that
// neither a successful nor a failed restructure leaves a working table behind.
bool HasTempTable(const std::vector<std::string>& names) {
  return std::any_of(names.begin(), names.end(), [](const std::string& name) {
    return name.rfind("TEMP_TABLE_", 0) == 0;
  });
}

class TableRestructureTest : public RestructureTest {
 protected:
  // Every test starts with the same three Scores records, which the expected counts and progress
  // steps below rely on.
  void SetUp() override { MakeScores(); }
};

TEST_F(TableRestructureTest, FieldsAreAddedDroppedRetypedAndReorderedWithTheRecordsKept) {
  auto table = LoadedTable("Scores");
  TQBXAdvFieldDefs& fields = table->RestructureFields();
  // Score becomes text, ID goes (with its index), Bonus is new, Score leads.
  fields.Find("Score")->DataType = kAdvVarchar;
  fields.Find("Score")->Size = 6;
  AddField(fields, "Bonus", kAdvInteger);
  // Bonus has to be added before this call, which looks up all three names.
  KeepInOrder(fields, {"Score", "Name", "Bonus"});
  TQBXIndexDefs& indexes = table->RestructureIndexes();
  // ByID covers the dropped field, so it must go as well; an index left on a missing field makes
  // the restructure fail, as a later test shows.
  indexes.Delete(indexes.IndexOfName("ByID"));

  std::string log;
  EXPECT_TRUE(RestructureTable(*table, log)) << log;
  EXPECT_EQ(log, "");
  EXPECT_THAT(FieldNames("Scores"), ElementsAre("Score", "Name", "Bonus"));
  // The old numbers arrive as text in the new first column, and the added field is null in
  // existing records.
  EXPECT_THAT(Records("Scores"), ElementsAre("30|ann|<null>", "10|bob|<null>", "20|cy|<null>"));
  EXPECT_FALSE(HasTempTable(TableNames()));
  // The index kept orders the rebuilt table.
  auto reopened = NewTable("Scores");
  reopened->SetIndexName("ByName");
  reopened->Open();
  reopened->Last();
  EXPECT_EQ(reopened->FieldByName("Name")->AsString(), "cy");
  // The index removed from the definitions is gone from the rebuilt table too, so choosing it
  // raises an error.
  EXPECT_EQ(RaisedCode([&] { reopened->SetIndexName("ByID"); }), 10325);
}

TEST_F(TableRestructureTest, TheRestructureDefinitionsAreThoseTheLastOpenRead) {
  auto table = NewTable("Scores");
  table->Open();
  // std::as_const selects the const accessor, so this is a plain read, while the change of Size
  // below goes through the non-const table.
  const AdvancedFieldType score_type = std::as_const(*table).AdvFieldDefs().Find("Score")->DataType;
  ASSERT_EQ(std::as_const(*table).AdvFieldDefs().Find("Name")->Size, 10);
  // The definitions changed after the open leave the restructure copy as read.
  table->AdvFieldDefs().Find("Name")->Size = 99;
  EXPECT_EQ(table->RestructureFields().Find("Name")->Size, 10);
  // An edit of the copy gives way to the next open's.
  table->RestructureFields().Find("Score")->DataType = kAdvVarchar;
  table->Close();
  table->Open();
  EXPECT_EQ(table->RestructureFields().Find("Score")->DataType, score_type);
  // Not looked at while open, the copy is there after the close.
  table->Close();
  std::vector<std::string> names;
  for (std::int32_t i = 0; i < table->RestructureFields().GetCount(); ++i) {
    names.push_back(table->RestructureFields().GetItem(i).Name);
  }
  EXPECT_THAT(names, ElementsAre("ID", "Name", "Score"));
  EXPECT_EQ(table->RestructureFields().Find("Name")->Size, 10);
  // Closing empties the field definitions, while the restructure copy still lists all three
  // fields; that is why a closed table can be edited and restructured.
  EXPECT_EQ(std::as_const(*table).AdvFieldDefs().GetCount(), 0);
}

TEST_F(TableRestructureTest, ARecordThatDoesNotConvertFailsTheRestructureAndKeepsTheTable) {
  {
    auto table = NewTable("Scores");
    table->Open();
    table->AppendRecord({host::Variant(4), host::Variant("dee"), host::Variant(5)});
  }
  // Name becomes an integer: "ann" and the others do not convert.
  auto table = LoadedTable("Scores");
  table->RestructureFields().Find("Name")->DataType = kAdvInteger;
  // ByName is removed so that the values that do not convert are what fails, not an index on the
  // retyped field.
  table->RestructureIndexes().Delete(table->RestructureIndexes().IndexOfName("ByName"));
  const std::vector<std::string> before = Records("Scores");

  // RestructureTable appends to the log and keeps earlier text in front, unlike CopyRecords, which
  // clears it.
  std::string log = "earlier\r\n";
  EXPECT_FALSE(RestructureTable(*table, log));
  EXPECT_EQ(log.rfind("earlier\r\nError - restructure table 'Scores' failed. Cannot copy data due to error: \r\n", 0), 0u) << log;
  // The copy replaces a value it cannot convert with null and logs that. For a restructure this
  // logged loss counts as a failure, so the old table is kept.
  EXPECT_THAT(log, HasSubstr("Error copying table. Record #1, field 'Name' was copied with Null value due to error: "));
  EXPECT_THAT(FieldNames("Scores"), ElementsAre("ID", "Name", "Score"));
  EXPECT_EQ(Records("Scores"), before);
  EXPECT_FALSE(HasTempTable(TableNames()));
  // The component is left closed after a failure, as it was before the call.
  EXPECT_FALSE(table->Active());
}

TEST_F(TableRestructureTest, DefinitionsTheEngineRefusesLeaveNoNewTable) {
  auto table = LoadedTable("Scores");
  // ByName would index a field that no longer exists.
  table->RestructureFields().Delete("Name");
  std::string log;
  EXPECT_FALSE(RestructureTable(*table, log));
  // Just the start of the message is compared, so the step at which the definitions are refused
  // stays open.
  EXPECT_EQ(log.rfind("Error - restructure table 'Scores' failed. ", 0), 0u) << log;
  EXPECT_THAT(FieldNames("Scores"), ElementsAre("ID", "Name", "Score"));
  EXPECT_EQ(Records("Scores").size(), 3u);
  EXPECT_FALSE(HasTempTable(TableNames())) << log;
}

TEST_F(TableRestructureTest, ATableAnotherSessionHoldsOpenIsNotTouched) {
  auto table = LoadedTable("Scores");
  AddField(table->RestructureFields(), "Bonus", kAdvInteger);
  TQBXDatabase& other = ReadOnlyDatabase();
  // The reader belongs to another database component and does no more than open the table. That is
  // enough to stop the restructure at its first step, the opening of the source.
  auto reader = NewTable("Scores", other.DatabaseName());
  reader->Open();

  std::string log;
  EXPECT_FALSE(RestructureTable(*table, log));
  EXPECT_EQ(log.rfind("Error - restructure table 'Scores' failed. Cannot open source table due to error: \r\n", 0), 0u) << log;
  reader->Close();
  EXPECT_THAT(FieldNames("Scores"), ElementsAre("ID", "Name", "Score"));
  EXPECT_EQ(Records("Scores").size(), 3u);
  EXPECT_FALSE(HasTempTable(TableNames()));
}

TEST_F(TableRestructureTest, ProgressGoesThroughTheTableAndAnAbortKeepsTheTable) {
  auto table = LoadedTable("Scores");
  AddField(table->RestructureFields(), "Bonus", kAdvInteger);
  std::vector<int> reported;
  table->OnProgress = [&](host::TComponent&, double progress, TQBXTableOperation operation,
                          bool& abort) {
    EXPECT_EQ(operation, tbopRestructure);
    reported.push_back(static_cast<int>(progress));
    // Three records give reports at 0, 33, 66 and 100 once the fractions are cut. 33 lets the copy
    // go on, 66 aborts it after two records, and the closing 100 still arrives.
    abort = progress > 50;
  };
  std::string log;
  EXPECT_FALSE(RestructureTable(*table, log));
  // The blank line comes from two line breaks: one ends the heading, and the other starts the
  // abort text because records had already been copied.
  EXPECT_THAT(log, HasSubstr("Cannot copy data due to error: \r\n\r\nOperation aborted"));
  EXPECT_THAT(reported, ElementsAre(0, 33, 66, 100));
  EXPECT_THAT(FieldNames("Scores"), ElementsAre("ID", "Name", "Score"));
  EXPECT_FALSE(HasTempTable(TableNames()));
}

TEST_F(TableRestructureTest, ForeignKeysOfTheTableAndOfOtherTablesSurvive) {
  // Entries.ScoreID refers to Scores.
  auto entries = NewTable("Entries");
  entries->FieldDefs().Add("ID", host::ftInteger, 0, true);
  entries->FieldDefs().Add("ScoreID", host::ftInteger);
  entries->IndexDefs().Add("ByID", "ID", host::ixPrimary);
  entries->IndexDefs().Add("ByScore", "ScoreID", 0);
  entries->CreateTable();
  // No match type or rules are set, so the key keeps its defaults, under which deleting a
  // referenced score is refused further down.
  TQBXForeignKeyDef to_scores;
  to_scores.Name = "EntryScore";
  to_scores.ReferencedTableName = "Scores";
  to_scores.FieldNames = "ScoreID";
  // The key is added to a table that already exists, and Scores must exist too, as SetUp made it.
  entries->AddForeignKey(to_scores);

  auto table = LoadedTable("Scores");
  AddField(table->RestructureFields(), "Bonus", kAdvInteger);
  std::string log;
  ASSERT_TRUE(RestructureTable(*table, log)) << log;

  entries->Open();
  ASSERT_EQ(entries->ForeignKeyDefs().GetCount(), 1);
  EXPECT_EQ(entries->ForeignKeyDefs().GetItem(0)->Name, "EntryScore");
  // Both sides are compared in upper case, so the spelling of the table name after the rebuild is
  // left open.
  EXPECT_EQ(UpperName(entries->ForeignKeyDefs().GetItem(0)->ReferencedTableName), "SCORES");
  // Score 2 exists and is accepted, while 99 does not and is refused: the key is enforced against
  // the rebuilt table, not merely listed.
  entries->AppendRecord({host::Variant(1), host::Variant(2)});
  EXPECT_THROW(entries->AppendRecord({host::Variant(2), host::Variant(99)}), host::DatabaseError);
  entries->Close();
  // The key now guards the rebuilt table: a referenced score stays.
  auto scores = NewTable("Scores");
  scores->Open();
  // Record 2 is the one the new entry refers to, so the refused deletion has to come from the key.
  ASSERT_TRUE(scores->Locate("ID", {host::Variant(2)}, {}));
  EXPECT_THROW(scores->Delete(), host::DatabaseError);
  EXPECT_FALSE(HasTempTable(TableNames()));
}

TEST_F(TableRestructureTest, AutoIncSequencesContinueFromWhereTheyStood) {
  auto log_table = NewTable("Log");
  log_table->FieldDefs().Add("ID", host::ftAutoInc);
  log_table->FieldDefs().Add("Text", host::ftString, 10);
  log_table->CreateTable();
  log_table->Open();
  // A null ID takes the next number, so the three records get 1, 2 and 3.
  for (const char* text : {"a", "b", "c"}) log_table->AppendRecord({host::Variant(), host::Variant(text)});
  // The records of 4 to 20 were deleted: their numbers are spent.
  log_table->SetAutoIncValue(0, 20);
  log_table->Close();

  auto table = LoadedTable("Log");
  AddField(table->RestructureFields(), "Level", kAdvSmallInt);
  std::string log;
  ASSERT_TRUE(RestructureTable(*table, log)) << log;

  auto rebuilt = NewTable("Log");
  rebuilt->Open();
  rebuilt->AppendRecord({host::Variant(), host::Variant("d")});
  // The largest stored ID is 3, so a sequence worked out from the records would give 4. Getting 21
  // shows that the position of 20 was carried over to the rebuilt table.
  EXPECT_EQ(rebuilt->FieldByName("ID")->AsInteger(), 21);
  EXPECT_THAT(Records("Log"), ElementsAre("1|a|<null>", "2|b|<null>", "3|c|<null>", "21|d|<null>"));
}

TEST_F(TableRestructureTest, AnInMemoryTableIsRestructuredLikeAFileTable) {
  auto memory = NewTable("Notes", "MEMORY");
  memory->FieldDefs().Add("ID", host::ftInteger);
  memory->FieldDefs().Add("Text", host::ftString, 8);
  memory->CreateTable();
  memory->Open();
  memory->AppendRecord({host::Variant(1), host::Variant("one")});
  memory->Close();
  // LoadedTable takes no database name, so the definitions are read here on the component itself,
  // which was opened once above.
  memory->IndexDefs().Update();
  AddField(memory->RestructureFields(), "Size", kAdvInteger);

  std::string log;
  ASSERT_TRUE(RestructureTable(*memory, log)) << log;
  memory->Open();
  // Two original fields and the added Size make 3; the stored text is kept and the new field is
  // null, as for a table on file.
  EXPECT_EQ(memory->FieldCount(), 3);
  EXPECT_EQ(memory->FieldByName("Text")->AsString(), "one");
  EXPECT_TRUE(memory->FieldByName("Size")->IsNull());
  memory->Close();
  // The table lives outside the test's database file, so the test deletes it itself once it is
  // closed.
  memory->DeleteTable(true);
}

}  // namespace
}  // namespace qbx::restructure_testing
