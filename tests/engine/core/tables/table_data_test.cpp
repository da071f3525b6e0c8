// Table object: creation checks, installing definitions, sequences block,
// data-definition refusals and the shared record buffer.
#include "engine/core/tables/table_data.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/base/runtime_errors.h"
#include "engine/core/base/stream.h"
#include "engine/core/base/stream_io.h"
#include "engine/core/cursor/record_fields.h"
#include "engine/core/tables/constraint_manager.h"
#include "engine/core/tables/managers/sequence_manager.h"
#include "tests/engine/support/raised_error.h"
#include "tests/engine/support/table_data_test_support.h"

namespace qbx {
namespace {

using testing_support::AddIndex;
using testing_support::AttachedCursor;
using testing_support::MakeFieldDefs;
using testing_support::RaisedCode;
using testing_support::ScriptedTable;
using testing_support::TestDatabase;
using testing_support::TestSession;

std::string MessageOf(const std::function<void()>& body) { return testing_support::Raised(body).message; }

TEST(TableDataValidation, FieldChecks) {
  TestDatabase database;
  ScriptedTable& table = database.AddTable("T");
  struct Case {
    std::vector<std::string> names;
    std::int32_t code;
  };
  // The order of the names decides which error comes first. In {"A", "", "a"} the duplicate of the
  // first name is reported before the empty second name, while in {"", "A", "a"} the empty first
  // name wins. Names are compared without regard to case, beyond ASCII too, as the last pair
  // shows. A code of 0 means that nothing was raised.
  const std::vector<Case> cases = {
      {{}, 11429},          {{"A", ""}, 11432},           {{"Name", "x", "NAME"}, 11430},
      {{"A", "B"}, 0},      {{"A", "", "a"}, 11430},      {{"", "A", "a"}, 11432},
      {{"Élan", "élan"}, 11430}};
  for (const Case& c : cases) {
    TQBXFieldDefs defs;
    for (const std::string& name : c.names) defs.AddFieldDef().Name = name;
    EXPECT_EQ(RaisedCode([&] { table.ValidateFieldDefs(defs); }), c.code) << c.names.size();
  }
  TQBXFieldDefs defs;
  defs.AddFieldDef().Name = "Name";
  defs.AddFieldDef().Name = "NAME";
  // The message names the later of the two fields, spelled as it was given there, and not the
  // first one.
  EXPECT_NE(MessageOf([&] { table.ValidateFieldDefs(defs); })
                .find("Cannot create table 'T'. Duplicate field name 'NAME'"),
            std::string::npos);
}

TEST(TableDataValidation, IndexAndConstraintChecks) {
  TestDatabase database;
  ScriptedTable& table = database.AddTable("T");
  {
    TQBXIndexDefs defs;
    AddIndex(defs, "", {"A"});
    EXPECT_EQ(RaisedCode([&] { table.ValidateIndexDefs(defs); }), 11433);
  }
  {
    TQBXIndexDefs defs;
    AddIndex(defs, "I", {});
    EXPECT_EQ(RaisedCode([&] { table.ValidateIndexDefs(defs); }), 11434);
  }
  {
    // Two primaries are refused only after every index passed the name checks.
    TQBXIndexDefs defs;
    AddIndex(defs, "P1", {"A"}, true);
    AddIndex(defs, "P2", {"B"}, true);
    AddIndex(defs, "p1", {"C"});
    EXPECT_EQ(RaisedCode([&] { table.ValidateIndexDefs(defs); }), 11428);
    // With the name clash between "P1" and "p1" gone, the two primary indexes are all that is left
    // to refuse, so the code changes from 11428 to 11427.
    defs.GetIndexDef(2).Name = "Other";
    EXPECT_EQ(RaisedCode([&] { table.ValidateIndexDefs(defs); }), 11427);
  }
  {
    TQBXConstraintDefs defs;
    // Constraints without a name do not count as duplicates of each other. Named ones are compared
    // across kinds and without regard to case, so the check "c" and the NOT NULL "C" below clash.
    defs.AddNotNull();
    defs.AddNotNull();
    EXPECT_EQ(RaisedCode([&] { table.ValidateConstraintDefs(defs); }), 0);
    defs.AddCheck().Name = "c";
    defs.AddNotNull().Name = "C";
    EXPECT_EQ(RaisedCode([&] { table.ValidateConstraintDefs(defs); }), 11431);
  }
}

// The table has four fields, one index and three constraints, installed in that order. The
// constraints refer to fields by name, and a name that is not among the installed fields is
// refused, so the fields have to come first.
class TableDataTest : public ::testing::Test {
 protected:
  TableDataTest() : table_(database_.AddTable("T")) {
    auto fields = MakeFieldDefs({{"ID", kAdvAutoIncInteger}, {"Name", kAdvVarchar, 20},
                                 {"Code", kAdvVarchar, 10}, {"Seq", kAdvAutoIncSmallInt}});
    table_.SetFieldDefs(*fields);
    TQBXIndexDefs indexes;
    AddIndex(indexes, "IX_Code", {"Code"});
    table_.SetIndexDefs(indexes);
    TQBXConstraintDefs constraints;
    // The tests reach the constraints by position: 0 is this NOT NULL, 1 the check and 2 the
    // foreign key. Adding one in front would shift them.
    constraints.AddNotNull().Reference3.Name = "Name";
    TQBXConstraintDefCheck& check = constraints.AddCheck();
    check.Reference3.Name = "Name";
    // The minimum "A" lets text made of 'z' pass and refuses text made of '0', which
    // CheckReadsUnterminatedTextNoFurtherThanItsField relies on.
    check.MinValue.SetAsString("A");
    TQBXConstraintDefForeignKey& key = constraints.AddForeignKey();
    key.Name = "FK_Other";
    key.Reference1.Name = "Other";
    key.Reference2.Name = "FK_Other_Action";
    // Seq is in the foreign key but in no index, and Code is in the index but in no key, so the
    // rename tests can provoke each refusal separately.
    key.Columns.push_back({"Seq", 0});
    table_.SetConstraintDefs(constraints);
  }

  TQBXConstraintDefs& Constraints() { return table_.ConstraintManager()->ConstraintDefs(); }

  // Must stay declared before table_, which is bound to a table that this database makes. Members
  // are initialised in the order of their declaration.
  TestDatabase database_;
  ScriptedTable& table_;
  TestSession session_{1};
};

TEST_F(TableDataTest, ObjectIDsComeFromTheDatabaseInOrder) {
  // Four fields, then one index, then three constraints.
  for (std::int32_t i = 0; i < 4; ++i) EXPECT_EQ(table_.FieldDefs().GetItem(i).ObjectID, i + 1);
  EXPECT_EQ(table_.IndexDefs().GetItem(0).ObjectID, 5);
  // The numbers run on without a gap: 1 to 4 for the fields, 5 for the index and 6 to 8 for the
  // constraints, the foreign key being last.
  EXPECT_EQ(Constraints().GetItem(2).ObjectID, 8);
}

TEST_F(TableDataTest, BlobFieldWithoutBlockSizeLeavesTheFieldsInPlace) {
  auto fields = MakeFieldDefs({{"Picture", kAdvBlob}});
  // A blob field with a block size of 0 is refused with 10421. The refusal has to come before the
  // old fields are replaced, so the table still has its four fields and no blob field afterwards.
  fields->GetFieldDef(0).BlobBlockSize = 0;
  EXPECT_EQ(RaisedCode([&] { table_.SetFieldDefs(*fields); }), 10421);
  EXPECT_EQ(table_.FieldDefs().GetCount(), 4);
  EXPECT_FALSE(table_.HasBlobFields());
  fields->GetFieldDef(0).BlobBlockSize = 100;
  table_.SetFieldDefs(*fields);
  EXPECT_TRUE(table_.HasBlobFields());
}

TEST_F(TableDataTest, FailedConstraintInstallKeepsTheOldConstraints) {
  TQBXConstraintDefs bad;
  // No field is called "Missing", so the install fails with 30027. The count of three below shows
  // that the old constraints are given up only once the new ones are accepted.
  bad.AddNotNull().Reference3.Name = "Missing";
  EXPECT_EQ(RaisedCode([&] { table_.SetConstraintDefs(bad); }), 30027);
  EXPECT_EQ(Constraints().GetCount(), 3);
}

TEST_F(TableDataTest, SequencesBlockHoldsOneSequencePerAutoIncField) {
  table_.CreateSequenceManager();
  table_.CreateAutoIncSequences();
  TQBXMemoryStream stream;
  table_.SaveSequenceDefs(stream);

  stream.SetPosition(0);
  // The block is a 32-bit count followed by the definitions in their own stream form. Reading it
  // piece by piece, and ending exactly at the size of the stream, shows that it holds nothing
  // else.
  EXPECT_EQ(ReadInt32(stream, 1), 2);
  TQBXSequenceDef id;
  id.LoadFromStream(stream);
  TQBXSequenceDef seq;
  seq.LoadFromStream(stream);
  EXPECT_EQ(id.Name, "$S_Autoinc$T$ID");
  EXPECT_EQ(seq.Name, "$S_Autoinc$T$Seq");
  // The field keeps the number of its sequence in SequenceID. This link is how the value for an
  // auto-increment field is found, so both sides must agree.
  EXPECT_EQ(id.ObjectID, table_.FieldDefs().FindFieldDef("ID")->SequenceID);
  EXPECT_EQ(seq.DataType, table_.FieldDefs().FindFieldDef("Seq")->BaseType);
  EXPECT_EQ(stream.GetPosition(), stream.GetSize());

  stream.SetPosition(0);
  table_.LoadSequenceDefs(stream);
  // Loading replaces the sequences the manager already had. If it added to them, the count would
  // be 4.
  EXPECT_EQ(table_.SequenceManager()->SequenceDefs().GetCount(), 2);
  EXPECT_EQ(table_.SequenceManager()->GetNextValue(session_, id.ObjectID), 1);
}

TEST_F(TableDataTest, SequencesBlockShortCountAndBadCount) {
  TQBXMemoryStream empty;
  EXPECT_EQ(RaisedCode([&] { table_.LoadSequenceDefs(empty); }), 10218);
  TQBXMemoryStream huge;
  // The block claims a million definitions and then ends. That gives the same code, 10218, as a
  // block too short to hold even the count.
  WriteInt32(huge, 1000000, 1);
  huge.SetPosition(0);
  EXPECT_EQ(RaisedCode([&] { table_.LoadSequenceDefs(huge); }), 10218);
}

TEST_F(TableDataTest, RenameFieldRefusals) {
  // The four refusals in turn: the field does not exist, the new name is taken (case ignored,
  // "code" against Code), the field is in an index, and the field is in a foreign key.
  EXPECT_EQ(RaisedCode([&] { table_.RenameField(nullptr, "Nope", "X"); }), 30343);
  EXPECT_EQ(RaisedCode([&] { table_.RenameField(nullptr, "Name", "code"); }), 30344);
  EXPECT_EQ(RaisedCode([&] { table_.RenameField(nullptr, "Code", "X"); }), 11489);
  EXPECT_EQ(RaisedCode([&] { table_.RenameField(nullptr, "Seq", "X"); }), 11488);
  // A field both in an index and in a foreign key is refused for the index.
  TQBXIndexDefs indexes;
  AddIndex(indexes, "IX_Seq", {"Seq"});
  table_.SetIndexDefs(indexes);
  EXPECT_EQ(RaisedCode([&] { table_.RenameField(nullptr, "Seq", "X"); }), 11489);
  EXPECT_NE(table_.FieldDefs().FindFieldDef("Seq"), nullptr);
}

TEST_F(TableDataTest, RenameFieldRenamesItsNotNullAndCheckConstraints) {
  table_.RenameField(nullptr, "Name", "FullName");
  EXPECT_EQ(table_.FieldDefs().GetFieldDef(1).Name, "FullName");
  // The loop covers the NOT NULL and the check, the two constraints that refer to Name through
  // Reference3. It stops before the foreign key at position 2, for which this cast would not do.
  for (std::int32_t i = 0; i < 2; ++i) {
    const auto& rule = static_cast<const TQBXConstraintDefFieldRule&>(Constraints().GetConstraintDef(i));
    EXPECT_EQ(rule.Reference3.Name, "FullName");
  }
  TQBXMemoryStream stream;
  Constraints().SaveToStream(stream);  // still writable
}

TEST_F(TableDataTest, RenameFieldRefusedWhenItsConstraintsCouldNotBeWritten) {
  // A NOT NULL constraint keeps at most 254 bytes of the field's name.
  const std::string long_name(255, 'n');
  EXPECT_THROW(table_.RenameField(nullptr, "Name", long_name), ERangeError);
  EXPECT_NE(table_.FieldDefs().FindFieldDef("Name"), nullptr);
  const auto& rule = static_cast<const TQBXConstraintDefFieldRule&>(Constraints().GetConstraintDef(0));
  EXPECT_EQ(rule.Reference3.Name, "Name");
}

TEST_F(TableDataTest, DeleteTableChecks) {
  {
    AttachedCursor cursor(table_, session_);
    // While a cursor is attached, even force does not help: the delete is refused with 20017.
    EXPECT_EQ(RaisedCode([&] { table_.DeleteTable(&session_, {.force = true}); }), 20017);
    EXPECT_EQ(RaisedCode([&] { table_.RenameTable(&cursor, "U"); }), 10150);
    // Passing over the cursors lifts only that one refusal. The delete then stops at 11481, the
    // same code that a plain delete gives below once the cursor is gone, and which force gets
    // past.
    EXPECT_EQ(RaisedCode([&] { table_.DeleteTable(nullptr, {.ignore_cursors = true}); }), 11481);
  }
  EXPECT_EQ(RaisedCode([&] { table_.DeleteTable(&session_, {}); }), 11481);
  // This action points back at the table itself, written as "t" instead of "T".
  TQBXConstraintDefForeignKeyAction& self = Constraints().AddForeignKeyAction();
  self.Reference1.Name = "t";
  self.Reference2.Name = "FK_Self";
  table_.DeleteTable(&session_, {.force = true});
  // Only the counterpart of FK_Other in the other table is removed, given as the key's Reference1
  // and Reference2 names joined by a dot. The pair that refers to the table itself is not among
  // them.
  EXPECT_EQ(table_.removed_pairs, std::vector<std::string>{"Other.FK_Other_Action"});
  EXPECT_FALSE(Constraints().HasForeignKeys);
  EXPECT_FALSE(Constraints().HasForeignKeyActions);
}

TEST_F(TableDataTest, CheckReadsUnterminatedTextNoFurtherThanItsField) {
  // The buffer ends right after the text field, which holds no terminator;
  // the NOT NULL and check constraints on it read nothing beyond.
  const TQBXFieldDef& name = table_.FieldDefs().GetFieldDef(1);
  // The size is the offset of Name plus its length, so Code and Seq, which come later, are not in
  // the buffer at all. A read past Name would leave the allocation.
  std::vector<std::uint8_t> record(static_cast<std::size_t>(name.DataOffset + name.DataSize), 0);
  const auto check = [&] {
    return RaisedCode([&] {
      table_.ConstraintManager()->CheckRecord(nullptr, 1, true, {}, true, nullptr, record.data());
    });
  };
  // The whole field is filled, leaving no zero byte to stop at. The text is above the minimum "A",
  // so the check passes.
  std::memset(record.data() + name.DataOffset, 'z', static_cast<std::size_t>(name.DataSize));
  EXPECT_EQ(check(), 0);
  // The character '0' sorts before 'A', so the same unterminated text now falls below the minimum
  // and raises 30029.
  std::memset(record.data() + name.DataOffset, '0', static_cast<std::size_t>(name.DataSize));
  EXPECT_EQ(check(), 30029);
}

TEST_F(TableDataTest, RenameTableRenamesInForeignKeys) {
  table_.RenameTable(nullptr, "U");
  EXPECT_EQ(table_.TableName(), "U");
  EXPECT_EQ(table_.renamed_in_keys, std::vector<std::string>{"T->U"});
}

TEST_F(TableDataTest, SharedRecordBufferLivesWhileCursorsAreAttached) {
  EXPECT_EQ(table_.SharedRecordBuffer(), nullptr);
  // The cursors are held by pointers so that the test can choose when each one detaches. The
  // buffer appears with the first cursor, is shared by the second and stays when the first leaves;
  // it goes only with the last one.
  auto first = std::make_unique<AttachedCursor>(table_, session_);
  std::uint8_t* buffer = table_.SharedRecordBuffer();
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(MemoryManager().GetMemSize(buffer), static_cast<std::uint32_t>(table_.CalcRecordSize()));
  auto second = std::make_unique<AttachedCursor>(table_, session_);
  EXPECT_EQ(table_.SharedRecordBuffer(), buffer);
  first.reset();
  EXPECT_EQ(table_.SharedRecordBuffer(), buffer);
  second.reset();
  EXPECT_EQ(table_.SharedRecordBuffer(), nullptr);
  EXPECT_TRUE(table_.AttachedCursors().empty());
}

TEST_F(TableDataTest, RecordSizeAndCursorLayout) {
  const TQBXFieldDef& last = table_.FieldDefs().GetFieldDef(3);
  // The record ends where its last field ends, with no padding after it.
  EXPECT_EQ(table_.CalcRecordSize(), last.DataOffset + last.DataSize);
  AttachedCursor cursor(table_, session_);
  table_.InitCursorLayout(cursor);
  // The first field starts at byte 1, so one byte of the record lies in front of it.
  EXPECT_EQ(cursor.FirstFieldOffset, 1);
  EXPECT_EQ(cursor.RecordDataSize, table_.CalcRecordSize());
  ScriptedTable& empty = database_.AddTable("Empty");
  // A table that was given no fields has no record size, and asking for one raises 10131 instead
  // of returning 0.
  EXPECT_EQ(RaisedCode([&] { empty.CalcRecordSize(); }), 10131);
}

TEST_F(TableDataTest, IndexLookups) {
  // Field names are matched without regard to case, so "code" finds the index on Code. When no
  // index fits, the result is an empty name and not an error.
  EXPECT_EQ(table_.FindIndexForFields(nullptr, {"code"}, {""}, {""}), "IX_Code");
  EXPECT_EQ(table_.FindIndexForFields(nullptr, {"Name"}, {""}, {""}), "");
  EXPECT_EQ(RaisedCode([&] { table_.EnsureIndexForFields(nullptr); }), 11392);
}

}  // namespace
}  // namespace qbx

namespace qbx {
namespace {

using testing_support::AddIndex;
using testing_support::AttachedCursor;
using testing_support::MakeFieldDefs;
using testing_support::ScriptedTable;
using testing_support::TestDatabase;
using testing_support::TestSession;

// Starts with two fields and with index and constraint lists that are installed but empty, so each
// index or constraint found later was put there by the test itself. The session number 3 turns up
// again in the expected values.
class TableDataIndexTest : public ::testing::Test {
 protected:
  TableDataIndexTest() : table_(database_.AddTable("T")) {
    auto fields = MakeFieldDefs({{"ID", kAdvAutoIncInteger}, {"Code", kAdvVarchar, 10}});
    table_.SetFieldDefs(*fields);
    TQBXIndexDefs none;
    table_.SetIndexDefs(none);
    TQBXConstraintDefs no_constraints;
    table_.SetConstraintDefs(no_constraints);
  }
  TQBXConstraintDefs& Constraints() { return table_.ConstraintManager()->ConstraintDefs(); }

  TestDatabase database_;
  ScriptedTable& table_;
  TestSession session_{3};
};

TEST_F(TableDataIndexTest, AddingAndDeletingIndexesKeepsKeyConstraints) {
  AttachedCursor cursor(table_, session_);
  // Adding an index must leave the cursor on the record where it stood, so a recognisable position
  // is set here and its page number is read back after both calls.
  cursor.RecordID = TQBXRecordID{5, 6};
  TQBXIndexDefs defs;
  // This reference is still used after a second definition is added to the same list, which works
  // only because the list keeps its definitions at fixed addresses.
  TQBXIndexDef& unique = AddIndex(defs, "UX_Code", {"Code"}, false, true);
  TQBXIndexDef& plain = AddIndex(defs, "IX_ID", {"ID"});
  table_.AddIndex(unique, cursor);
  table_.AddIndex(plain, cursor);
  const std::int32_t page_no = cursor.RecordID.PageNo;  // packed: read by value
  EXPECT_EQ(page_no, 5);
  EXPECT_EQ(table_.IndexDefs().GetCount(), 2);
  // Only the unique index brings a constraint with it, under the index's own name. The plain one
  // adds none.
  ASSERT_EQ(Constraints().GetCount(), 1);
  EXPECT_EQ(Constraints().GetItem(0).Name, "UX_Code");

  // The key constraint now guards the index.
  table_.record_count = 1;
  table_.duplicate_indexes = {unique.ObjectID};
  std::vector<std::uint8_t> record(static_cast<std::size_t>(table_.CalcRecordSize()), 0);
  EXPECT_EQ(RaisedCode([&] {
              table_.CheckConstraints(&cursor, 3, false, {}, true, nullptr, record.data());
            }),
            30320);

  table_.DeleteIndex(plain.ObjectID, nullptr);
  table_.DeleteIndex(unique.ObjectID, &cursor);
  // One entry for each index deleted, in order, showing for whom it was dropped: -2 where no
  // cursor was passed, and 3, the number of the cursor's session, for the second.
  EXPECT_EQ(table_.dropped, (std::vector<std::int32_t>{-2, 3}));
  // The constraint goes together with its unique index; otherwise it would refer to an index that
  // no longer exists.
  EXPECT_EQ(Constraints().GetCount(), 0);
  EXPECT_EQ(table_.IndexDefs().GetCount(), 0);
  EXPECT_EQ(RaisedCode([&] { table_.DeleteIndex(unique.ObjectID, &cursor); }), 20018);
}

TEST_F(TableDataIndexTest, EmptyTableRefusedWhileCursorsAreAttached) {
  TQBXIndexDefs defs;
  AddIndex(defs, "IX_ID", {"ID"});
  table_.SetIndexDefs(defs);
  {
    AttachedCursor cursor(table_, session_);
    // The cursor that asks for the emptying is itself attached, and that is enough to have it
    // refused with 10072.
    EXPECT_EQ(RaisedCode([&] { table_.EmptyTable(&cursor); }), 10072);
  }
  table_.EmptyTable(nullptr);
  EXPECT_EQ(table_.dropped, std::vector<std::int32_t>{-2});
  // Emptying drops what the index holds, as the entry above shows, but keeps its definition.
  EXPECT_EQ(table_.IndexDefs().GetCount(), 1);
}

TEST_F(TableDataIndexTest, AutoIncDefaultsComeFromTheTablesSequences) {
  table_.CreateSequenceManager();
  table_.CreateAutoIncSequences();
  AttachedCursor cursor(table_, session_);
  // Every bit of the record is set beforehand, so an ID that reads back as 1 must have been
  // written by ApplyFieldDefaults.
  std::vector<std::uint8_t> record(static_cast<std::size_t>(table_.CalcRecordSize()), 0xFF);
  table_.ApplyFieldDefaults(cursor, record.data(), true);
  std::int32_t id = 0;
  ASSERT_TRUE(ReadRecordField(0, table_.FieldDefs(), &id, record.data()));
  EXPECT_EQ(id, 1);
  // Making the sequence manager again empties it in place: the field manager
  // still reaches it.
  table_.CreateSequenceManager();
  table_.CreateAutoIncSequences();
  table_.ApplyFieldDefaults(cursor, record.data(), true);
  ASSERT_TRUE(ReadRecordField(0, table_.FieldDefs(), &id, record.data()));
  EXPECT_EQ(id, 1);
}

}  // namespace
}  // namespace qbx
