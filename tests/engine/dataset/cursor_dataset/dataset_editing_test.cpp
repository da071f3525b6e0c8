// Editing through the dataset: edit, post, cancel, delete, the cursor's
// failures as database errors, record locks between connections and the
// database component's record events.
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "dataset_base/database_error.h"
#include "tests/engine/dataset/cursor_dataset/dataset_test_support.h"

namespace qbx::dataset_testing {
namespace {

using ::testing::HasSubstr;
using testing_support::ExpectRaises;

// Players: ID integer, Name varchar 20 (required), Score integer with a
// CHECK of 0 to 100; a primary index ByID.
void PlayerFields(TQBXAdvFieldDefs& fields) {
  TQBXAdvFieldDef& id = fields.Add();
  id.Name = "ID";
  id.DataType = kAdvInteger;
  TQBXAdvFieldDef& name = fields.Add();
  name.Name = "Name";
  name.DataType = kAdvVarchar;
  name.Size = 20;
  // A NULL name is refused on this account, which the row with ID 6 in
  // AddedRecordRefusedByAConstraintRaises relies on.
  name.Required = true;
  TQBXAdvFieldDef& score = fields.Add();
  score.Name = "Score";
  score.DataType = kAdvInteger;
  // The tests step outside this range on both sides: -1 below it, 101 and 150 above it.
  score.CheckMinValue.SetAsInteger(0);
  score.CheckMaxValue.SetAsInteger(100);
}

// The fields are set between Append and Post because a field takes a value only while its record
// is being inserted or edited. Afterwards the table stands on the new record.
void AddPlayer(TestTable& table, int id, const std::string& name, int score) {
  table.Append();
  table.FieldByName("ID")->SetAsInteger(id);
  table.FieldByName("Name")->SetAsString(name);
  table.FieldByName("Score")->SetAsInteger(score);
  table.Post();
}

// Walks the whole table, so the caller's position is lost and any check of the current record has
// to come first. Each record ends in a space, the last one too, hence the trailing space in the
// expected texts.
std::string Rows(TestTable& table) {
  std::string rows;
  for (table.First(); !table.Eof(); table.Next()) {
    rows += Text(table, "ID") + ":" + Text(table, "Name") + ":" + Text(table, "Score") + " ";
  }
  return rows;
}

// Hands back the message so that a test can compare its wording. If nothing is thrown, the marker
// text comes back and the comparison fails readably; an exception of another type passes through
// and fails the test.
std::string DatabaseErrorText(const std::function<void()>& action) {
  try {
    action();
  } catch (const host::DatabaseError& error) {
    return error.what();
  }
  return "<no database error>";
}

// GoogleTest builds a new fixture for each test, so every test starts from the same three players
// whatever another one changed or deleted.
class EditingTest : public DataSetTest {
 protected:
  EditingTest() {
    database_ = DiskDatabase("DB", "edit.qbd");
    TQBXAdvFieldDefs fields;
    PlayerFields(fields);
    CreateTable(*database_, "Players", fields, {{"ByID", {{"ID", false, false}}, true}});
    table_ = std::make_unique<TestTable>("DB", "Players");
    table_->Open();
    // The index fixes the order that Rows compares, by ID. Tests that reopen the table and then
    // compare whole listings choose it again.
    table_->UseIndex("ByID");
    AddPlayer(*table_, 1, "Ann", 10);
    AddPlayer(*table_, 2, "Bob", 20);
    AddPlayer(*table_, 3, "Cid", 30);
  }

  // Declared before table_ and so destroyed after it: the table goes first, while the database it
  // was opened through still exists.
  std::unique_ptr<TQBXDatabase> database_;
  std::unique_ptr<TestTable> table_;
};

TEST_F(EditingTest, EditPostCancelDeleteLastAfterReopen) {
  TestTable& table = *table_;
  table.SetRecNo(2);
  table.Edit();
  table.FieldByName("Score")->SetAsInteger(25);
  table.Post();
  table.SetRecNo(3);
  table.Edit();
  table.FieldByName("Name")->SetAsString("Changed");
  table.Cancel();
  EXPECT_EQ(Text(table, "Name"), "Cid") << "Cancel restores the shown record";
  table.SetRecNo(1);
  table.Delete();
  // After the delete the table stands on the record that followed, so Bob is current without any
  // move.
  EXPECT_EQ(Text(table, "ID"), "2");
  // Reopening makes the final comparison read what was stored: 25 from the Post, Cid untouched by
  // the cancelled edit, and no record 1.
  table.Close();
  table.Open();
  table.UseIndex("ByID");
  EXPECT_EQ(Rows(table), "2:Bob:25 3:Cid:30 ");
}

TEST_F(EditingTest, WritingAFieldOutsideEditOrInsertIsRefused) {
  // The constructor's last Post left the table browsing, so this write meets neither an edit nor
  // an insert.
  ExpectRaises(10007, [&] { table_->FieldByName("Score")->SetAsInteger(5); });
}

TEST_F(EditingTest, FailedPostRaisesAndKeepsTheRecordForCancel) {
  TestTable& table = *table_;
  table.Append();
  table.FieldByName("ID")->SetAsInteger(4);
  table.FieldByName("Name")->SetAsString("Dee");
  table.FieldByName("Score")->SetAsInteger(150);
  EXPECT_THROW(table.Post(), host::DatabaseError);
  // The refused record stays in the insert with its ID and name, so correcting the score from 150
  // to 40 is enough for the second Post to succeed.
  EXPECT_EQ(table.State(), host::dsInsert);
  table.FieldByName("Score")->SetAsInteger(40);
  table.Post();
  EXPECT_EQ(table.RecordCount(), 4);
  table.SetRecNo(1);
  table.Edit();
  table.FieldByName("Score")->SetAsInteger(-1);
  EXPECT_THROW(table.Post(), host::DatabaseError);
  EXPECT_EQ(table.State(), host::dsEdit);
  table.Cancel();
  EXPECT_EQ(Rows(table), "1:Ann:10 2:Bob:20 3:Cid:30 4:Dee:40 ");
}

// Inserts through InsertRecord and AppendRecord: every failure status of
// the cursor is an error, none is taken for a record written.
TEST_F(EditingTest, AddedRecordRefusedByAConstraintRaises) {
  TestTable& table = *table_;
  const std::vector<std::vector<host::Variant>> refused = {
      {host::Variant(5), host::Variant("Eve"), host::Variant(101)},  // CHECK
      {host::Variant(6), host::Variant::Null(), host::Variant(50)},  // NOT NULL
  };
  for (const auto& values : refused) {
    EXPECT_THROW(table.AppendRecord(values), host::DatabaseError);
    // Unlike a failed Post, which stays in dsInsert, a failed AppendRecord leaves the table
    // browsing, so the next attempt starts without a Cancel.
    EXPECT_EQ(table.State(), host::dsBrowse);
    EXPECT_THROW(table.InsertRecord(values), host::DatabaseError);
  }
  // Two refused rows, each tried by AppendRecord and InsertRecord, make four attempts, and none of
  // them added to the three players.
  EXPECT_EQ(table.RecordCount(), 3);
  table.AppendRecord({host::Variant(7), host::Variant("Fay"), host::Variant(70)});
  EXPECT_EQ(table.RecordCount(), 4);
  EXPECT_EQ(Text(table, "Name"), "Fay");
}

TEST_F(EditingTest, DeleteWhileEditingCancelsTheEditFirst) {
  TestTable& table = *table_;
  table.SetRecNo(2);
  table.Edit();
  table.FieldByName("Name")->SetAsString("Gone");
  // Delete removes the record being edited, Bob, and the unposted name goes with it rather than
  // landing on a neighbour.
  table.Delete();
  EXPECT_EQ(table.State(), host::dsBrowse);
  EXPECT_EQ(Rows(table), "1:Ann:10 3:Cid:30 ");
}

TEST_F(EditingTest, SecondConnectionSeesPostsAndIsRefusedALockedRecord) {
  // The last argument is the create flag: false opens the file the fixture already made, giving a
  // second connection to the same records.
  auto second_database = DiskDatabase("DB2", "edit.qbd", false);
  TestTable other("DB2", "Players");
  other.Open();
  other.UseIndex("ByID");
  EXPECT_EQ(Rows(other), "1:Ann:10 2:Bob:20 3:Cid:30 ");

  table_->SetRecNo(2);
  // From here until the Post below, the first connection holds the lock on record 2, which is what
  // refuses the other's Edit.
  table_->Edit();
  other.SetRecNo(2);
  const std::string refused = DatabaseErrorText([&] { other.Edit(); });
  EXPECT_THAT(refused, HasSubstr("Error editing record: "));
  EXPECT_THAT(refused, HasSubstr("Native error: 10583"));
  EXPECT_EQ(other.State(), host::dsBrowse);

  table_->FieldByName("Score")->SetAsInteger(22);
  table_->Post();
  other.Refresh();
  EXPECT_EQ(Text(other, "Score"), "22");
  // The same call that was refused now succeeds, as the first connection's Post ended its lock.
  other.Edit();
  other.FieldByName("Score")->SetAsInteger(23);
  other.Post();
  table_->Refresh();
  EXPECT_EQ(Text(*table_, "Score"), "23");
}

class RecordEventsTest : public EditingTest {
 protected:
  // Every value is followed by a comma, the last included, and NULL is spelled out so that it
  // differs from an empty text.
  static std::string Values(const TQBXArrayOfTQBXVariant& values) {
    std::string text;
    for (const auto& value : values) text += (value->IsNull() ? "<null>" : value->GetAsString()) + ",";
    return text;
  }
};

TEST_F(RecordEventsTest, EventsReceiveTheTableAndTheRecordValues) {
  std::vector<std::string> log;
  database_->BeforeUpdateRecord = [&](TQBXDataSet& sender, const std::string& table,
                                      const TQBXArrayOfTQBXVariant& old_values,
                                      const TQBXArrayOfTQBXVariant& new_values, bool&) {
    EXPECT_EQ(&sender, table_.get());
    log.push_back("before update " + table + " " + Values(old_values) + " -> " + Values(new_values));
  };
  database_->AfterDeleteRecord = [&](TQBXDataSet&, const std::string& table,
                                     const TQBXArrayOfTQBXVariant& values) {
    log.push_back("after delete " + table + " " + Values(values));
  };
  table_->SetRecNo(1);
  table_->Edit();
  table_->FieldByName("Score")->SetAsInteger(11);
  table_->Post();
  // The delete follows the posted change, so its event reports the score 11 and no longer 10.
  table_->Delete();
  EXPECT_EQ(log, (std::vector<std::string>{
                     "before update Players 1,Ann,10, -> 1,Ann,11,",
                     "after delete Players 1,Ann,11,",
                 }));
}

TEST_F(RecordEventsTest, AHandlerSetDuringAnEditSeesOneUnreadOldValuePerField) {
  table_->Close();
  table_->Open();
  table_->SetRecNo(2);
  table_->Edit();  // no update handler yet: the old values are not read
  std::string seen;
  database_->BeforeUpdateRecord = [&](TQBXDataSet&, const std::string&,
                                      const TQBXArrayOfTQBXVariant& old_values,
                                      const TQBXArrayOfTQBXVariant& new_values, bool&) {
    seen = Values(old_values) + " -> " + Values(new_values);
  };
  table_->FieldByName("Score")->SetAsInteger(21);
  table_->Post();
  // The unread old values still come as three NULLs, one for each field, not as an empty list, so
  // a handler may index them by field. The new values are complete.
  EXPECT_EQ(seen, "<null>,<null>,<null>, -> 2,Bob,21,");
}

TEST_F(RecordEventsTest, BeforeEventThatAbortsBlocksTheChange) {
  database_->BeforeUpdateRecord = [](TQBXDataSet&, const std::string&, const TQBXArrayOfTQBXVariant&,
                                     const TQBXArrayOfTQBXVariant&, bool& abort) { abort = true; };
  database_->BeforeDeleteRecord = [](TQBXDataSet&, const std::string&, const TQBXArrayOfTQBXVariant&,
                                     bool& abort) { abort = true; };
  table_->SetRecNo(1);
  table_->Edit();
  table_->FieldByName("Score")->SetAsInteger(99);
  EXPECT_EQ(DatabaseErrorText([&] { table_->Post(); }), "Update record is blocked by database event");
  // A blocked Post keeps the edit open with 99 still pending; Cancel drops it before the delete is
  // tried.
  EXPECT_EQ(table_->State(), host::dsEdit);
  table_->Cancel();
  EXPECT_EQ(DatabaseErrorText([&] { table_->Delete(); }), "Delete record is blocked by database event");
  EXPECT_EQ(Rows(*table_), "1:Ann:10 2:Bob:20 3:Cid:30 ");
}

TEST_F(RecordEventsTest, FieldsChangedByABeforeInsertHandlerReachTheAfterEvent) {
  std::string after;
  database_->BeforeInsertRecord = [](TQBXDataSet& sender, const std::string&,
                                     const TQBXArrayOfTQBXVariant&, bool&) {
    // The handler gets its values as const, so it changes the record through the sender's fields.
    // The score goes in as 5, and both the after event and the table show 77.
    sender.FieldByName("Score")->SetAsInteger(77);
  };
  database_->AfterInsertRecord = [&](TQBXDataSet&, const std::string&,
                                     const TQBXArrayOfTQBXVariant& values) { after = Values(values); };
  AddPlayer(*table_, 8, "Hal", 5);
  EXPECT_EQ(after, "8,Hal,77,");
  EXPECT_EQ(Text(*table_, "Score"), "77");
}

}  // namespace
}  // namespace qbx::dataset_testing
