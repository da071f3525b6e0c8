// Constraint manager: record checks in list order, resolving, generated
// names, index key constraints and foreign-key actions.
#include "engine/core/tables/constraint_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "engine/core/base/bit_functions.h"
#include "engine/core/cursor/record_fields.h"
#include "tests/engine/support/raised_error.h"
#include "tests/engine/support/table_data_test_support.h"

namespace qbx {
namespace {

using testing_support::AddIndex;
using testing_support::FieldSpec;
using testing_support::MakeFieldDefs;
using testing_support::RaisedCode;
using testing_support::ScriptedTable;
using testing_support::TestDatabase;

// Runs a table's constraint manager against a scripted table whose record count, duplicate indexes
// and foreign-key violation are set by the test instead of coming from stored rows. The
// constructor installs fields, indexes and six constraints, then fills record_ with a row that
// passes them; tests alter the row or the script and compare the raised error code, 0 meaning no
// error. The setup order matters: constraints refer to fields and indexes by name, so those go in
// first, and record_ is sized from the installed fields.
class ConstraintManagerTest : public ::testing::Test {
 public:
  ConstraintManagerTest() : table_(database_.AddTable("People")) {
    auto fields = MakeFieldDefs({{"ID", kAdvInteger},
                                 {"Name", kAdvVarchar, 20},
                                 {"Age", kAdvInteger},
                                 {"Code", kAdvVarchar, 10},
                                 {"Score", kAdvInteger}});
    table_.SetFieldDefs(*fields);
    TQBXIndexDefs indexes;
    AddIndex(indexes, "PK_People", {"ID"}, true);
    AddIndex(indexes, "UX_Code", {"Code"}, false, true);
    table_.SetIndexDefs(indexes);

    // Later tests address these definitions by position: 0 primary key, 1 foreign key, 2 unique, 3
    // NOT NULL on Name, 4 check on Age, 5 check on Score. Adding or moving one here breaks their
    // indexes and casts.
    TQBXConstraintDefs constraints;
    TQBXConstraintDefPrimary& primary = constraints.AddPrimaryKey();
    primary.Name = "PK_People";
    primary.Reference3.Name = "PK_People";
    primary.Columns.push_back({"ID", 0});
    TQBXConstraintDefForeignKey& key = constraints.AddForeignKey();
    key.Name = "FK_Team";
    key.Reference1.Name = "Teams";
    key.Columns.push_back({"Code", 0});
    TQBXConstraintDefUnique& unique = constraints.AddUnique();
    unique.Name = "UX_Code";
    unique.Reference3.Name = "UX_Code";
    unique.Columns.push_back({"Code", 0});
    // This rule and the two checks below are left unnamed, so the manager has to generate their
    // names; GeneratedNames depends on that.
    constraints.AddNotNull().Reference3.Name = "Name";
    TQBXConstraintDefCheck& age = constraints.AddCheck();
    age.Reference3.Name = "Age";
    // Each check sets one bound only: Age refuses 0 and accepts 5, while Score accepts 100 and
    // refuses 101.
    age.MinValue.SetAsInteger(1);
    TQBXConstraintDefCheck& score = constraints.AddCheck();
    score.Reference3.Name = "Score";
    score.MaxValue.SetAsInteger(100);
    table_.SetConstraintDefs(constraints);

    record_.assign(static_cast<std::size_t>(table_.CalcRecordSize()), 0);
    // All fields start as NULL. Score is not written below, so it stays NULL and its check lets
    // the valid row pass.
    for (std::int32_t i = 0; i < table_.FieldDefs().GetCount(); ++i) SetNullBit(true, i, record_.data());
    SetInt("ID", 1);
    SetText("Name", "Ann");
    SetInt("Age", 30);
    SetText("Code", "A1");
  }

  void SetInt(const std::string& name, std::int32_t value) {
    WriteRecordField(table_.FieldDefs().IndexOfName(name), table_.FieldDefs(), &value, record_.data());
  }
  void SetText(const std::string& name, const char* value) {
    WriteRecordField(table_.FieldDefs().IndexOfName(name), table_.FieldDefs(), value, record_.data());
  }
  void SetNull(const std::string& name) {
    WriteRecordField(table_.FieldDefs().IndexOfName(name), table_.FieldDefs(), nullptr, record_.data());
  }
  // The name must belong to an installed index, because the lookup result is dereferenced
  // directly.
  std::int32_t IndexID(const std::string& name) { return table_.IndexDefs().FindIndexDef(name)->ObjectID; }
  // Checks record_ as a new record, with no old record passed, and turns the outcome into a
  // number: 0 when nothing is raised, otherwise the error code.
  std::int32_t Check(bool skip_foreign_keys = false) {
    return RaisedCode([&] {
      table_.CheckConstraints(nullptr, 1, skip_foreign_keys, TQBXRecordID{}, true, nullptr,
                              record_.data());
    });
  }
  TQBXConstraintDefs& Constraints() { return table_.ConstraintManager()->ConstraintDefs(); }

  TestDatabase database_;
  ScriptedTable& table_;
  std::vector<std::uint8_t> record_;
};

TEST_F(ConstraintManagerTest, RecordChecksInListOrder) {
  struct Case {
    const char* what;
    // Takes the fixture by its base type, so the members it reaches have to be public: a TEST_F
    // body belongs to a derived class, and protected access through a base reference would not
    // compile.
    std::function<void(ConstraintManagerTest&)> change;
    std::int32_t code;
  };
  // Duplicate cases also set record_count to 1, since with a count of 0 the scripted duplicates
  // are not reported. The third case breaks two rules at once, and 30330 instead of 30319 proves
  // that the NULL test comes before the duplicate probe. A NULL in the unique key does not exempt
  // it from that probe.
  const std::vector<Case> cases = {
      {"valid record", [](auto&) {}, 0},
      {"NULL primary key part", [](auto& t) { t.SetNull("ID"); }, 30330},
      {"NULL primary key part before the duplicate test",
       [](auto& t) {
         t.SetNull("ID");
         t.table_.record_count = 1;
         t.table_.duplicate_indexes = {t.IndexID("PK_People")};
       },
       30330},
      {"duplicate primary key",
       [](auto& t) {
         t.table_.record_count = 1;
         t.table_.duplicate_indexes = {t.IndexID("PK_People")};
       },
       30319},
      {"duplicates do not count in an empty table",
       [](auto& t) { t.table_.duplicate_indexes = {t.IndexID("PK_People"), t.IndexID("UX_Code")}; },
       0},
      {"foreign key without parent", [](auto& t) { t.table_.foreign_key_violated = true; }, 11420},
      {"duplicate unique key with a NULL part",
       [](auto& t) {
         t.SetNull("Code");
         t.table_.record_count = 1;
         t.table_.duplicate_indexes = {t.IndexID("UX_Code")};
       },
       30320},
      {"NULL in NOT NULL field", [](auto& t) { t.SetNull("Name"); }, 30026},
      {"check accepts NULL", [](auto& t) { t.SetNull("Age"); }, 0},
      {"check accepts a value above the minimum", [](auto& t) { t.SetInt("Age", 5); }, 0},
      {"check refuses below the minimum", [](auto& t) { t.SetInt("Age", 0); }, 30029},
      {"check accepts the maximum", [](auto& t) { t.SetInt("Score", 100); }, 0},
      {"check refuses above the maximum", [](auto& t) { t.SetInt("Score", 101); }, 30030},
  };
  const std::vector<std::uint8_t> valid = record_;
  for (const Case& c : cases) {
    // Row and script both go back to their starting state, or a NULL or duplicate left by one case
    // would decide the code of the next.
    record_ = valid;
    table_.record_count = 0;
    table_.duplicate_indexes.clear();
    table_.foreign_key_violated = false;
    c.change(*this);
    EXPECT_EQ(Check(), c.code) << c.what;
  }
}

// A disk table takes its S lock for a check only when the check reads
// stored records: each record posted outside a transaction paid three lock
// calls for checks that look at the new record alone.
TEST_F(ConstraintManagerTest, ChecksReadStoredRecordsOnlyForKeysTheyMoveAndForeignKeys) {
  struct Case {
    const char* what;
    bool insert;
    std::function<void(ConstraintManagerTest&)> change;  // old record into the new one
    bool skip_foreign_keys;
    bool reads;
  };
  // The same change of Age appears with foreign keys skipped and with them checked. It reads
  // nothing in the first case and does read in the second, so the flag alone makes the difference.
  const std::vector<Case> cases = {
      {"an insert probes its keys", true, [](auto&) {}, true, true},
      {"an update keeping its keys", false, [](auto& t) { t.SetInt("Age", 40); }, true, false},
      {"an update clearing a NOT NULL field", false, [](auto& t) { t.SetNull("Name"); }, true, false},
      {"an update moving the primary key", false, [](auto& t) { t.SetInt("ID", 2); }, true, true},
      {"an update moving a unique key", false, [](auto& t) { t.SetText("Code", "B2"); }, true, true},
      {"an update with its foreign key checked", false, [](auto& t) { t.SetInt("Age", 40); }, false,
       true},
  };
  const std::vector<std::uint8_t> old_record = record_;
  for (const Case& c : cases) {
    record_ = old_record;
    c.change(*this);
    // The insert case passes an old record equal to the new one. Its keys have not moved, so only
    // the insert flag can make the answer true.
    EXPECT_EQ(table_.ConstraintManager()->ReadsStoredRecords(c.skip_foreign_keys, c.insert,
                                                             old_record.data(), record_.data()),
              c.reads)
        << c.what;
  }
}

TEST_F(ConstraintManagerTest, UpdateKeepingItsKeysNeitherCountsNorProbesTheTable) {
  const std::vector<std::uint8_t> old_record = record_;
  SetInt("Age", 40);
  // The table must not look empty here: with a count of 0 the duplicates would be passed over, and
  // a needless probe would go unnoticed.
  table_.record_count = 1;
  // Probed, the keys would be reported duplicates.
  table_.duplicate_indexes = {IndexID("PK_People"), IndexID("UX_Code")};
  EXPECT_EQ(RaisedCode([&] {
              table_.CheckConstraints(nullptr, 1, true, TQBXRecordID{}, false, old_record.data(),
                                      record_.data());
            }),
            0);
  // The counter is still 0, so unchanged keys are set aside before the table is even asked how
  // many records it holds.
  EXPECT_EQ(table_.record_counts_asked, 0);
  // Moved, the unique key is probed and found taken.
  SetText("Code", "B2");
  // Both indexes are still scripted as duplicates, but ID has not moved. The result is therefore
  // 30320 from the unique key and not 30319 from the primary key.
  EXPECT_EQ(RaisedCode([&] {
              table_.CheckConstraints(nullptr, 1, true, TQBXRecordID{}, false, old_record.data(),
                                      record_.data());
            }),
            30320);
}

TEST_F(ConstraintManagerTest, SkipFlagPassesRecordWithoutParent) {
  // The violation stays set for both calls, so the differing results come from the skip flag
  // alone.
  table_.foreign_key_violated = true;
  EXPECT_EQ(Check(true), 0);
  EXPECT_EQ(Check(false), 11420);
}

TEST_F(ConstraintManagerTest, ViolationMessagesNameConstraintAndField) {
  SetInt("Age", 0);
  try {
    table_.CheckConstraints(nullptr, 1, false, TQBXRecordID{}, true, nullptr, record_.data());
    // Reached only when the check lets Age = 0 through.
    FAIL();
  } catch (const EQBXException& e) {
    // The check was never given a name, so the message has to show the generated one. The '1' is
    // the MinValue set in the constructor. Searching for a part leaves the text around it free to
    // differ.
    EXPECT_NE(e.Message().find("Constraint '$C_Check$People$Age' violated. Value in field 'Age' "
                               "cannot be lower then '1'"),
              std::string::npos)
        << e.Message();
  }
}

TEST_F(ConstraintManagerTest, ResolvingFillsIDsFromNames) {
  const TQBXFieldDefs& fields = table_.FieldDefs();
  // The casts here are unchecked and rely on the list positions: 0 must be the primary key and 3
  // the NOT NULL rule.
  const auto& primary = static_cast<const TQBXConstraintDefPrimary&>(Constraints().GetConstraintDef(0));
  EXPECT_EQ(primary.Reference3.ID, IndexID("PK_People"));
  // The column was entered with ID 0 and a name, so a match with the field's ObjectID shows that
  // resolving filled it in.
  EXPECT_EQ(primary.Columns[0].ID, fields.FindFieldDef("ID")->ObjectID);
  const auto& not_null = static_cast<const TQBXConstraintDefNotNull&>(Constraints().GetConstraintDef(3));
  EXPECT_EQ(not_null.Reference3.ID, fields.FindFieldDef("Name")->ObjectID);
  // The constructor never sets Reference2; the owning table's name is filled in when the
  // constraints are installed.
  EXPECT_EQ(not_null.Reference2.Name, "People");
}

TEST_F(ConstraintManagerTest, ResolveErrorCodes) {
  // These definitions are resolved one at a time and never installed, so each can fail by itself
  // without stopping the others.
  TQBXConstraintDefs defs;
  TQBXConstraintDefPrimary& no_index = defs.AddPrimaryKey();
  no_index.Reference3.Name = "Nope";
  TQBXConstraintDefUnique& no_unique_index = defs.AddUnique();
  no_unique_index.Reference3.Name = "Nope";
  TQBXConstraintDefPrimary& no_field = defs.AddPrimaryKey();
  // The index name differs from the installed one in case only and must still be found. Otherwise
  // this definition would give 30325 for a missing index instead of 30331 for the missing field;
  // UX_CODE below does the same for 30326 and 30332.
  no_field.Reference3.Name = "pk_people";
  no_field.Columns.push_back({"Nope", 0});
  TQBXConstraintDefUnique& no_unique_field = defs.AddUnique();
  no_unique_field.Reference3.Name = "UX_CODE";
  no_unique_field.Columns.push_back({"Nope", 0});
  TQBXConstraintDefForeignKey& no_key_field = defs.AddForeignKey();
  no_key_field.Columns.push_back({"Nope", 0});
  TQBXConstraintDefNotNull& no_rule_field = defs.AddNotNull();
  no_rule_field.Reference3.Name = "Nope";
  // Codes pair with the definitions by position, in the order they were added above.
  const std::vector<std::int32_t> expected = {30325, 30326, 30331, 30332, 11419, 30027};
  TQBXBaseConstraintManager& manager = *table_.ConstraintManager();
  for (std::int32_t i = 0; i < defs.GetCount(); ++i) {
    EXPECT_EQ(RaisedCode([&] { manager.ResolveConstraint(defs.GetConstraintDef(i)); }), expected[i])
        << "definition " << i;
  }
}

TEST_F(ConstraintManagerTest, GeneratedNames) {
  EXPECT_EQ(Constraints().GetConstraintDef(3).Name, "$C_NotNull$People$Name");
  EXPECT_EQ(Constraints().GetConstraintDef(4).Name, "$C_Check$People$Age");
  EXPECT_EQ(Constraints().GetConstraintDef(5).Name, "$C_Check$People$Score");

  TQBXConstraintDefs defs;
  // Two identical rules compete for the same generated name, which forces the manager to make the
  // second one different.
  defs.AddNotNull().Reference3.Name = "Name";
  defs.AddNotNull().Reference3.Name = "Name";
  defs.AddForeignKey().Columns.push_back({"Code", 0});
  table_.SetConstraintDefs(defs);
  const std::string first = Constraints().GetConstraintDef(0).Name;
  const std::string second = Constraints().GetConstraintDef(1).Name;
  EXPECT_EQ(first, "$C_NotNull$People$Name");
  ASSERT_GT(second.size(), first.size());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test: the
  // second name is the first one plus a suffix.
  EXPECT_EQ(second.rfind(first, 0), 0u);
  const std::string key = Constraints().GetConstraintDef(2).Name;
  EXPECT_EQ(key.rfind("FOREIGN_KEY_", 0), 0u);
  // The prefix FOREIGN_KEY_ is 12 characters long, so the number starts at index 12. It has to
  // parse and stay below 2147483647.
  EXPECT_LT(std::stoll(key.substr(12)), 2147483647LL);
}

TEST_F(ConstraintManagerTest, UnnamedKeyConstraintIsRefusedAndOldConstraintsStay) {
  TQBXConstraintDefs defs;
  defs.AddUnique().Reference3.Name = "UX_Code";
  // A unique constraint gets no generated name, unlike the NOT NULL and foreign-key ones in
  // GeneratedNames, so the list is refused.
  EXPECT_EQ(RaisedCode([&] { table_.SetConstraintDefs(defs); }), 30038);
  // The constructor's six constraints survive, so the old list must not be dropped until the new
  // one has been accepted.
  EXPECT_EQ(Constraints().GetCount(), 6);
}

TEST_F(ConstraintManagerTest, IndexKeyConstraintsFollowIndexes) {
  TQBXBaseConstraintManager& manager = *table_.ConstraintManager();
  TQBXIndexDefs extra;
  // Neither primary nor unique, so adding its key constraint must leave the count at six.
  TQBXIndexDef& plain = AddIndex(extra, "IX_Age", {"Age"});
  plain.ObjectID = 500;
  manager.AddIndexKeyConstraint(plain);
  EXPECT_EQ(Constraints().GetCount(), 6);

  const std::int32_t ux = IndexID("UX_Code");
  // Takes the ID of the index, not that of the constraint, and removes the constraint that refers
  // to it.
  manager.DeleteIndexKeyConstraint(ux);
  ASSERT_EQ(Constraints().GetCount(), 5);
  EXPECT_EQ(Constraints().IndexOfName("UX_Code"), -1);
  manager.AddIndexKeyConstraint(*table_.IndexDefs().FindIndexDef("UX_Code"));
  ASSERT_EQ(Constraints().GetCount(), 6);
  // The constraint comes back at the end of the list, position 5, although it stood at position 2
  // before.
  const auto& added = static_cast<const TQBXConstraintDefUnique&>(Constraints().GetConstraintDef(5));
  EXPECT_EQ(added.Kind, kConstraintUnique);
  EXPECT_EQ(added.Name, "UX_Code");
  EXPECT_EQ(added.Reference3.ID, ux);
  EXPECT_EQ(added.Columns[0].ID, table_.FieldDefs().FindFieldDef("Code")->ObjectID);
  EXPECT_GT(added.ObjectID, 0);
}

TEST_F(ConstraintManagerTest, ForeignKeyActionNames) {
  ScriptedTable& parent = database_.AddTable("Teams");
  TQBXConstraintDefs none;
  parent.SetConstraintDefs(none);
  // This key is never installed in a table, so nothing resolves it; the test supplies its ObjectID
  // and column ID by hand.
  TQBXConstraintDefForeignKey key;
  key.Name = "FK_Team";
  key.ObjectID = 42;
  key.DeleteRule = kRuleCascade;
  key.UpdateRule = kRuleSetNull;
  key.MatchType = kMatchFull;
  key.Columns.push_back({"Code", 9});
  TQBXBaseConstraintManager& manager = *parent.ConstraintManager();
  // The action is the parent table's counterpart of the key: Reference1 points to the child table,
  // Reference2 to the key itself, and rules, match type and columns are copied. The -1 passed as
  // the table's ID comes back unchanged.
  const TQBXConstraintDefForeignKeyAction& action = manager.CreateForeignKeyAction(key, "People", -1);
  EXPECT_EQ(action.Name, "FK_Team_Action");
  EXPECT_EQ(action.Reference1.Name, "People");
  EXPECT_EQ(action.Reference1.ID, -1);
  EXPECT_EQ(action.Reference2.Name, "FK_Team");
  EXPECT_EQ(action.Reference2.ID, 42);
  EXPECT_EQ(action.DeleteRule, kRuleCascade);
  EXPECT_EQ(action.UpdateRule, kRuleSetNull);
  EXPECT_EQ(action.MatchType, kMatchFull);
  ASSERT_EQ(action.Columns.size(), 1u);
  EXPECT_EQ(action.Columns[0].ID, 9);
  EXPECT_TRUE(manager.ConstraintDefs().HasForeignKeyActions);

  // A second action for the same key finds FK_Team_Action taken and gets a number appended.
  // FK_Team_Action_ has 15 characters, hence the substring from 15.
  const std::string second = manager.CreateForeignKeyAction(key, "Staff", -1).Name;
  ASSERT_EQ(second.rfind("FK_Team_Action_", 0), 0u);
  EXPECT_LT(std::stoll(second.substr(15)), 2147483647LL);
}

}  // namespace
}  // namespace qbx
