// Structural operations of TQBXTable in a database file: delete with and
// without force, rename the table and a field, foreign keys and
// constraints, indexes on closed and open tables, and the refusals of a
// read-only database.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/dataset/table/table_test_support.h"

namespace qbx::table_testing {
namespace {

using testing_support::ExpectRaises;

class TableMaintenanceTest : public TableTest {
 protected:
  // Parent (ID primary) with rows 1 and 2; Child (ID, ParentID) with a
  // foreign key on ParentID when asked.
  void MakeParentAndChild(bool with_key) {
    auto parent = NewTable("Parent");
    parent->FieldDefs().Add("ID", host::ftInteger, 0, true);
    parent->IndexDefs().Add("ByID", "ID", host::ixPrimary);
    parent->CreateTable();
    parent->Open();
    parent->AppendRecord({host::Variant(1)});
    parent->AppendRecord({host::Variant(2)});
    auto child = NewTable("Child");
    child->FieldDefs().Add("ID", host::ftInteger, 0, true);
    child->FieldDefs().Add("ParentID", host::ftInteger);
    child->FieldDefs().Add("Label", host::ftString, 8);
    child->IndexDefs().Add("ByID", "ID", host::ixPrimary);
    child->IndexDefs().Add("ByParent", "ParentID", 0);
    child->CreateTable();
    if (with_key) child->AddForeignKey(ParentKey());
  }
  // Child.ParentID refers to Parent's primary key.
  const TQBXForeignKeyDef& ParentKey() {
    parent_key_.Name = "ChildParent";
    parent_key_.ReferencedTableName = "Parent";
    parent_key_.FieldNames = "ParentID";
    return parent_key_;
  }
  // Whether a child row naming parent may be posted.
  bool ChildMayReferTo(std::int32_t id, std::int32_t parent) {
    auto child = NewTable("Child");
    child->Open();
    try {
      child->AppendRecord({host::Variant(id), host::Variant(parent)});
    } catch (const host::DatabaseError&) {
      return false;
    }
    return true;
  }

  TQBXForeignKeyDef parent_key_;
};

// Three rows whose scores run against their IDs, an index on the score
// added, used (the lowest score, ID 3, comes first) and dropped again.
void AddUseAndDropScoreIndex(TQBXTable& table) {
  for (int id = 1; id <= 3; ++id) table.AppendRecord({host::Variant(id), host::Variant(10 - id)});
  table.AddIndex("ByScore", "Score", 0);
  table.SetIndexName("ByScore");
  table.First();
  EXPECT_EQ(table.FieldByName("ID")->AsInteger(), 3);
  table.SetIndexName("");
  table.DeleteIndex("ByScore");
}

TEST_F(TableMaintenanceTest, DeleteRemovesAPlainTable) {
  auto table = NewTable("T");
  table->FieldDefs().Add("ID", host::ftInteger);
  table->CreateTable();
  ASSERT_TRUE(table->Exists());
  table->DeleteTable(false);
  EXPECT_FALSE(table->Exists());
  // The engine's own refusal of a missing table passes through.
  EXPECT_NE(Raised([&] { table->DeleteTable(false); }).message.find("'T'"), std::string::npos);
}

TEST_F(TableMaintenanceTest, ATableAForeignKeyRefersToIsDeletedOnlyWithForce) {
  MakeParentAndChild(true);
  ASSERT_FALSE(ChildMayReferTo(1, 9));
  auto parent = NewTable("Parent");
  ExpectRaises(11481, [&] { parent->DeleteTable(false); });
  EXPECT_TRUE(parent->Exists());
  parent->DeleteTable(true);
  EXPECT_FALSE(parent->Exists());
  EXPECT_TRUE(NewTable("Child")->Exists());
  // The child's key went with the parent it paired with.
  auto child = NewTable("Child");
  child->Open();
  EXPECT_EQ(child->ForeignKeyDefs().GetCount(), 0);
  child->Close();
  EXPECT_TRUE(ChildMayReferTo(1, 9));
}

TEST_F(TableMaintenanceTest, AForeignKeyHoldsUntilItsConstraintIsDeleted) {
  MakeParentAndChild(false);
  EXPECT_TRUE(ChildMayReferTo(1, 9));
  auto child = NewTable("Child");
  child->Open();
  child->Delete();
  child->Close();
  child->AddForeignKey(ParentKey());
  EXPECT_TRUE(ChildMayReferTo(2, 1));
  EXPECT_FALSE(ChildMayReferTo(3, 9));
  child->DeleteConstraint("ChildParent", false);
  EXPECT_TRUE(ChildMayReferTo(3, 9));
}

TEST_F(TableMaintenanceTest, KeysAndConstraintsNeedAnExistingTable) {
  auto missing = NewTable("Nowhere");
  EXPECT_EQ(RaisedDatabaseError([&] { missing->AddForeignKey(ParentKey()); }),
            "Table 'Nowhere' does not exist");
  EXPECT_EQ(RaisedDatabaseError([&] { missing->DeleteConstraint("Any", false); }),
            "Table 'Nowhere' does not exist");
}

TEST_F(TableMaintenanceTest, RenamingKeepsTheRecords) {
  auto table = NewTable("Old");
  table->FieldDefs().Add("ID", host::ftInteger);
  table->FieldDefs().Add("Score", host::ftInteger);
  table->CreateTable();
  table->Open();
  table->AppendRecord({host::Variant(1), host::Variant(42)});
  table->Close();

  table->RenameTable("New");
  EXPECT_EQ(table->TableName(), "New");
  EXPECT_FALSE(NewTable("Old")->Exists());
  table->RenameField("Score", "Points");
  table->FieldDefs().Clear();
  table->Open();
  EXPECT_EQ(table->FieldByName("Points")->AsInteger(), 42);
  EXPECT_EQ(table->FindField("Score"), nullptr);
}

// Every structural change is refused on a read-only database, and the table
// stays as it was.
TEST_F(TableMaintenanceTest, AReadOnlyDatabaseRefusesEveryStructuralChange) {
  MakeParentAndChild(true);
  auto& read_only = ReadOnlyDatabase();
  struct Case {
    const char* what;
    std::function<void(TQBXTable&)> change;
  };
  const std::vector<Case> cases = {
      {"create", [](TQBXTable& t) { t.CreateTable(); }},
      {"delete", [](TQBXTable& t) { t.DeleteTable(true); }},
      {"rename table", [](TQBXTable& t) { t.RenameTable("Other"); }},
      {"rename field", [](TQBXTable& t) { t.RenameField("Label", "Other"); }},
      {"add foreign key", [this](TQBXTable& t) { t.AddForeignKey(ParentKey()); }},
      {"delete constraint", [](TQBXTable& t) { t.DeleteConstraint("ChildParent", true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto table = NewTable("Child", read_only.DatabaseName());
    table->FieldDefs().Add("ID", host::ftInteger);
    table->FieldDefs().Add("ParentID", host::ftInteger);
    EXPECT_EQ(RaisedDatabaseError([&] { c.change(*table); }),
              "Error - database is in read only mode");
    EXPECT_EQ(table->TableName(), "Child");
  }
  // Still there, field and key unchanged.
  EXPECT_FALSE(ChildMayReferTo(1, 9));
  auto child = NewTable("Child");
  child->Open();
  EXPECT_NE(child->FindField("Label"), nullptr);
}

TEST_F(TableMaintenanceTest, IndexesComeAndGoOnAClosedTable) {
  auto table = NewTable("T");
  table->FieldDefs().Add("ID", host::ftInteger);
  table->FieldDefs().Add("Score", host::ftInteger);
  table->CreateTable();
  table->AddIndex("ByScore", "Score", host::ixDescending);
  table->IndexDefs().Update();
  ASSERT_EQ(table->IndexDefs().IndexOf("ByScore"), 0);
  EXPECT_EQ(table->IndexDefs()[0].DescFields, "Score");
  ExpectRaises(20022, [&] { table->AddIndex("BYSCORE", "ID", 0); });
  table->DeleteIndex("ByScore");
  table->IndexDefs().Update();
  EXPECT_EQ(table->IndexDefs().Count(), 0);
  ExpectRaises(20021, [&] { table->DeleteIndex("ByScore"); });
  ExpectRaises(20046, [&] { table->AddIndex("", "Score", 0); });
  ExpectRaises(20047, [&] { table->AddIndex("ByScore", "", 0); });
  EXPECT_FALSE(table->Exclusive);  // put back after each operation
}

TEST_F(TableMaintenanceTest, AnOpenTableChangesIndexesOnlyWhenOpenedExclusively) {
  auto table = NewTable("T");
  table->FieldDefs().Add("ID", host::ftInteger);
  table->FieldDefs().Add("Score", host::ftInteger);
  table->CreateTable();
  table->Open();
  EXPECT_EQ(Raised([&] { table->AddIndex("ByScore", "Score", 0); }).message,
            "Error - table 'T' is not opened in exclusive mode - Native error: 11617");
  ExpectRaises(11618, [&] { table->DeleteIndex("ByScore"); });
  table->Close();

  table->Exclusive = true;
  table->Open();
  AddUseAndDropScoreIndex(*table);
  testing_support::ExpectRaises(10325, [&] { table->SetIndexName("ByScore"); });
}

// A table of many fields and indexes finds names through name maps, which
// the cursor's copies of the table's definitions take along: an index added
// or deleted, or a field renamed, after a lookup is found (or refused) under
// its new name all the same.
TEST_F(TableMaintenanceTest, NamesLookedUpBeforeAChangeFollowItInAWideTable) {
  constexpr int kColumns = 20;
  auto table = NewTable("Wide");
  for (int i = 0; i < kColumns; ++i) table->FieldDefs().Add("F" + std::to_string(i), host::ftInteger);
  // The last field has no index: only such a field may be renamed.
  for (int i = 0; i < kColumns - 1; ++i) {
    table->IndexDefs().Add("ByF" + std::to_string(i), "F" + std::to_string(i), 0);
  }
  table->CreateTable();
  table->Exclusive = true;
  table->Open();
  // Row r holds r in F0 and kColumns - r elsewhere: F0 runs against the rest.
  for (int row = 1; row <= 3; ++row) {
    std::vector<host::Variant> values{host::Variant(row)};
    for (int i = 1; i < kColumns; ++i) values.emplace_back(kColumns - row);
    table->AppendRecord(values);
  }
  const auto first_f0 = [&](const std::string& index) {
    table->SetIndexName(index);
    table->First();
    return table->FieldByName("F0")->AsInteger();
  };
  EXPECT_EQ(first_f0("ByF0"), 1);
  EXPECT_EQ(first_f0("ByF5"), 3);
  table->SetIndexName("");

  table->AddIndex("Added", "F0", host::ixDescending);
  EXPECT_EQ(first_f0("Added"), 3);
  EXPECT_EQ(first_f0("ADDED"), 3);
  table->SetIndexName("");
  table->DeleteIndex("ByF0");
  ExpectRaises(10325, [&] { table->SetIndexName("ByF0"); });
  EXPECT_EQ(first_f0("ByF1"), 3);
  table->SetIndexName("");

  table->SetFieldsToRead({"F19"});
  table->SetFieldsToRead({});
  table->Close();
  table->Exclusive = false;
  table->RenameField("F19", "Renamed");
  table->FieldDefs().Clear();
  table->Open();
  table->SetFieldsToRead({"Renamed"});
  EXPECT_EQ(table->FieldByName("Renamed")->AsInteger(), kColumns - 1);
  EXPECT_ANY_THROW(table->SetFieldsToRead({"F19"}));
  table->SetFieldsToRead({});
}

// Memory and temporary tables belong to this process alone: an open table
// changes its indexes without an exclusive open.
TEST_F(TableMaintenanceTest, MemoryAndTemporaryTablesChangeIndexesWhileOpen) {
  struct Case {
    const char* what;
    std::function<void(TQBXTable&)> place;
    bool gone_when_closed;  // a temporary table leaves with its last cursor
  };
  const std::vector<Case> cases = {
      {"memory", [](TQBXTable& t) { t.SetInMemory(true); }, false},
      {"temporary", [](TQBXTable& t) { t.SetTemporary(true); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto table = NewTable("Scratch");
    c.place(*table);
    table->FieldDefs().Add("ID", host::ftInteger);
    table->FieldDefs().Add("Score", host::ftInteger);
    table->CreateTable();
    table->Open();
    AddUseAndDropScoreIndex(*table);
    table->Close();
    if (!c.gone_when_closed) table->DeleteTable(false);
    EXPECT_FALSE(table->Exists());
  }
}

}  // namespace
}  // namespace qbx::table_testing
