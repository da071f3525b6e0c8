// Foreign-key checks that look the other table up by key: the answers must
// be those of the general search whatever index the key columns lead (a
// non-unique one, a case-insensitive one, one holding only a prefix of the
// key) and after the index a lookup was planned on is dropped.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/engine/support/foreign_key_test_support.h"
#include "tests/engine/support/raised_error.h"

namespace qbx::foreign_key_testing {
namespace {

using engine_testing::AddField;
using Rows = std::vector<std::string>;
using testing_support::RaisedCode;

// Raised when a child row's key finds no matching parent row.
constexpr std::int32_t kParentMissing = 11420;
// Raised when a parent row is deleted under restrict while a child still references it.
constexpr std::int32_t kDeleteRestricted = 11455;

// The fixture holds no state; the tests build their own Schema from the engine parameter.
class ForeignKeyLookup : public ::testing::TestWithParam<engine_testing::EngineKind> {};
INSTANTIATE_TEST_SUITE_P(Engines, ForeignKeyLookup, ::testing::ValuesIn(engine_testing::AllEngines()),
                         engine_testing::EngineName);

// Returns a reference to the new definition so that the caller can go on changing it, as
// MakeTextTables does to make it primary. The reference is good only while the collection lives.
TQBXIndexDef& AddIndex(TQBXIndexDefs& indexes, const std::string& name,
                       const std::vector<TQBXIndexColumn>& columns, bool unique) {
  TQBXIndexDef& index = indexes.AddIndexDef();
  index.Name = name;
  index.Unique = unique;
  index.Columns = columns;
  return index;
}

// Parent(ID, CODE) whose primary key is CODE, compared as the flag says;
// Child(ID, P) whose key P references it, with an index on P compared the
// other way.
void MakeTextTables(Schema& schema, bool parent_key_case_insensitive) {
  {
    // The inner block ends the life of the Parent cursor before Child, whose foreign key names
    // that table, is created.
    TQBXFieldDefs fields;
    AddField(fields, "ID", kAdvInteger);
    AddField(fields, "CODE", kAdvVarchar, 6);
    TQBXIndexDefs indexes;
    TQBXIndexDef& index =
        AddIndex(indexes, "PK_Parent", {{"CODE", false, parent_key_case_insensitive}}, true);
    index.Primary = true;
    TQBXConstraintDefs constraints;
    TQBXConstraintDefPrimary& primary = constraints.AddPrimaryKey();
    primary.Name = "PK_Parent";
    // The primary key constraint is tied to its index by name, so both must carry the same one.
    primary.Reference3.Name = index.Name;
    primary.Columns.push_back({"CODE", 0});
    engine_testing::EngineTestCursor cursor(schema.Session(), "Parent");
    cursor.CreateTable(fields, indexes, constraints);
  }
  TQBXFieldDefs fields;
  AddField(fields, "ID", kAdvInteger);
  AddField(fields, "P", kAdvVarchar, 6);
  TQBXIndexDefs indexes;
  AddIndex(indexes, "IP", {{"P", false, !parent_key_case_insensitive}}, false);
  TQBXConstraintDefs constraints;
  FillForeignKey({"FK", "Parent", {"P"}}, constraints.AddForeignKey());
  engine_testing::EngineTestCursor cursor(schema.Session(), "Child");
  cursor.CreateTable(fields, indexes, constraints);
}

void InsertText(Schema& schema, const std::string& table, std::int64_t id,
                const std::string& column, const std::string& text) {
  // The text columns are filled through a cursor. An error raised by the post passes through to
  // the caller, where RaisedCode turns it into a number.
  auto cursor = schema.Open(table);
  cursor->BeginInsert();
  cursor->SetInt("ID", id);
  cursor->SetText(column, text);
  cursor->PostRecord(true);
}

// Indexes are made and dropped through an exclusive cursor, as every engine
// asks.
std::unique_ptr<engine_testing::EngineTestCursor> OpenExclusive(Schema& schema,
                                                               const std::string& table) {
  auto cursor = std::make_unique<engine_testing::EngineTestCursor>(schema.Session(), table);
  // Exclusive has to be set before Open, because it decides how the table is opened.
  cursor->Exclusive = true;
  cursor->Open();
  return cursor;
}

void AddTableIndex(Schema& schema, const std::string& table, const std::string& name,
                   const std::vector<TQBXIndexColumn>& columns) {
  TQBXIndexDefs indexes;
  // The exclusive cursor is a temporary and is destroyed at the end of this statement, so the
  // table is free again for the cursors that follow. The inner AddIndex is the helper above, which
  // only builds the definition.
  OpenExclusive(schema, table)->AddIndex(AddIndex(indexes, name, columns, false));
}

TEST_P(ForeignKeyLookup, ACaseInsensitiveParentKeyStillNeedsTheExactText) {
  Schema schema(GetParam());
  MakeTextTables(schema, true);
  InsertText(schema, "Parent", 1, "CODE", "abc");
  EXPECT_EQ(RaisedCode([&] { InsertText(schema, "Child", 10, "P", "abc"); }), 0);
  // The index on CODE ignores case, so a search for "ABC" arrives at the entry "abc". The foreign
  // key compares the exact text, so that entry must not count as a parent.
  EXPECT_EQ(RaisedCode([&] { InsertText(schema, "Child", 11, "P", "ABC"); }), kParentMissing);
  // A valid key is tried again after the refusal, to show that the failed lookup does not spoil
  // the next one.
  EXPECT_EQ(RaisedCode([&] { InsertText(schema, "Child", 12, "P", "abc"); }), 0);
}

TEST_P(ForeignKeyLookup, ACaseInsensitiveChildIndexFindsOnlyTheExactReferences) {
  Schema schema(GetParam());
  MakeTextTables(schema, false);
  InsertText(schema, "Parent", 1, "CODE", "abc");
  InsertText(schema, "Parent", 2, "CODE", "ABC");
  InsertText(schema, "Child", 10, "P", "abc");
  // The child index ignores case, so looking for references to "ABC" also arrives at child 10,
  // which holds "abc". That is no reference to parent 2, and its delete must pass; parent 1 is the
  // one child 10 protects.
  EXPECT_EQ(RaisedCode([&] { schema.Delete("Parent", 2); }), 0);
  EXPECT_EQ(RaisedCode([&] { schema.Delete("Parent", 1); }), kDeleteRestricted);
  auto parent = schema.Open("Parent");
  EXPECT_TRUE(Schema::GoTo(*parent, 1));
  EXPECT_FALSE(Schema::GoTo(*parent, 2));
}

TEST_P(ForeignKeyLookup, AKeyLeadingANonUniqueIndexFindsEveryReference) {
  for (const std::uint8_t rule : {kRuleRestrict, kRuleCascade}) {
    SCOPED_TRACE("rule " + std::to_string(rule));
    Schema schema(GetParam());
    schema.Create("Parent", {{{"ID"}}, {"ID"}});
    schema.Create("Child", {{{"ID"}, {"P"}}, {"ID"}, {{"FK", "Parent", {"P"}, rule}}});
    AddTableIndex(schema, "Child", "IP", {{"P"}});
    schema.InsertAll("Parent", {{{"ID", 1}}, {{"ID", 2}}, {{"ID", 3}}});
    // Children 11 and 12 share the key 1, so the index holds two equal entries. A cascade that
    // stopped at the first would leave 12:1 behind.
    schema.InsertAll("Child", {{{"ID", 10}, {"P", 2}}, {{"ID", 11}, {"P", 1}}, {{"ID", 12}, {"P", 1}}});
    EXPECT_EQ(RaisedCode([&] { schema.Insert("Child", {{"ID", 13}, {"P", 4}}); }), kParentMissing);
    // Parent 3 has no children, so its delete passes under both rules.
    EXPECT_EQ(RaisedCode([&] { schema.Delete("Parent", 3); }), 0);
    EXPECT_EQ(RaisedCode([&] { schema.Delete("Parent", 1); }),
              rule == kRuleRestrict ? kDeleteRestricted : 0);
    EXPECT_EQ(schema.Rows("Child"),
              rule == kRuleRestrict ? (Rows{"10:2", "11:1", "12:1"}) : (Rows{"10:2"}));
  }
}

TEST_P(ForeignKeyLookup, AKeyWhoseFirstColumnAloneIsIndexedComparesEveryColumn) {
  Schema schema(GetParam());
  schema.Create("Parent", {{{"ID"}, {"A"}, {"B"}}, {"A", "B"}});
  schema.Create("Child", {{{"ID"}, {"X"}, {"Y"}}, {"ID"}, {{"FK", "Parent", {"X", "Y"}}}});
  // The index covers X alone, the first of the two key columns, so it can narrow the search but
  // cannot decide it.
  AddTableIndex(schema, "Child", "IX", {{"X"}});
  schema.InsertAll("Parent", {{{"ID", 1}, {"A", 1}, {"B", 1}}, {{"ID", 2}, {"A", 1}, {"B", 2}}});
  schema.Insert("Child", {{"ID", 10}, {"X", 1}, {"Y", 1}});
  EXPECT_EQ(RaisedCode([&] { schema.Insert("Child", {{"ID", 11}, {"X", 2}, {"Y", 1}}); }),
            kParentMissing);
  // Parent 2 has the key (1, 2). The index on X leads to child 10 with (1, 1), which agrees in X
  // but not in Y, so it does not hold the parent back. The delete of parent 1, whose key is (1,
  // 1), is refused by the same child.
  EXPECT_EQ(RaisedCode([&] { schema.Delete("Parent", 2); }), 0);
  EXPECT_EQ(RaisedCode([&] { schema.Delete("Parent", 1); }), kDeleteRestricted);
  EXPECT_EQ(schema.Rows("Parent"), (Rows{"1:1:1"}));
}

TEST_P(ForeignKeyLookup, ALookupPlannedOnADroppedIndexIsPlannedAgain) {
  Schema schema(GetParam());
  schema.Create("Parent", {{{"ID"}}, {"ID"}});
  schema.Create("Child", {{{"ID"}, {"P"}, {"Q"}}, {"ID"}, {{"FK", "Parent", {"P"}}}});
  AddTableIndex(schema, "Child", "IP", {{"P"}});
  schema.InsertAll("Parent", {{{"ID", 1}}, {{"ID", 2}}, {{"ID", 3}}, {{"ID", 4}}, {{"ID", 5}}});
  schema.InsertAll("Child", {{{"ID", 10}, {"P", 1}}, {{"ID", 11}, {"P", 2}}, {{"ID", 12}, {"P", 3}}});
  EXPECT_EQ(RaisedCode([&] { schema.Delete("Parent", 5); }), 0);  // planned on IP
  OpenExclusive(schema, "Child")->DeleteIndex("IP");
  // The index the lookup was planned on is gone, yet child 10 must still be found by some other
  // way.
  EXPECT_EQ(RaisedCode([&] { schema.Delete("Parent", 1); }), kDeleteRestricted);
  // Another index in its place keeps the count of indexes.
  AddTableIndex(schema, "Child", "IQ", {{"Q"}});
  // With IQ in place of IP the number of indexes is what it was when the lookup was planned, so
  // comparing counts would not reveal the change. A search for 2 through IQ would look in Q, which
  // is not set in any child, miss child 11 and let the delete pass.
  EXPECT_EQ(RaisedCode([&] { schema.Delete("Parent", 2); }), kDeleteRestricted);
  OpenExclusive(schema, "Child")->DeleteIndex("IQ");
  AddTableIndex(schema, "Child", "IP2", {{"P"}});
  EXPECT_EQ(RaisedCode([&] { schema.Delete("Parent", 3); }), kDeleteRestricted);
  // Parent 4 has no child, which shows that the lookup planned anew also gives the negative answer
  // and does not just refuse everything.
  EXPECT_EQ(RaisedCode([&] { schema.Delete("Parent", 4); }), 0);
  EXPECT_EQ(schema.Rows("Parent"), (Rows{"1", "2", "3"}));
}

TEST_P(ForeignKeyLookup, NullColumnsUnderEachMatchTypeWithEitherColumnIndexed) {
  struct Case {
    std::optional<std::int64_t> x, y;
    std::int32_t simple, full, partial;  // code of the insert under each match type
  };
  const std::nullopt_t null = std::nullopt;
  // The parents are (1, 2) and (2, 2). The key (2, 1) finds its first column in a parent but not
  // the pair, so it is refused under each match type.
  const Case cases[] = {
      {1, 2, 0, 0, 0},
      {2, 1, kParentMissing, kParentMissing, kParentMissing},
      {null, null, 0, 0, 0},
      {1, null, 0, kParentMissing, 0},              // looked up by a prefix of the key
      {3, null, 0, kParentMissing, kParentMissing},
      {null, 2, 0, kParentMissing, 0},              // by the index on B alone
      {null, 3, 0, kParentMissing, kParentMissing},
  };
  for (const std::uint8_t match : {kMatchSimple, kMatchFull, kMatchPartial}) {
    Schema schema(GetParam());
    schema.Create("Parent", {{{"ID"}, {"A"}, {"B"}}, {"A", "B"}});
    // The primary key index leads with A and cannot serve a key whose A part is NULL. This second
    // index gives such a key a way in by B, and it holds two equal entries, since both parents
    // have B = 2.
    AddTableIndex(schema, "Parent", "IB", {{"B"}});
    schema.InsertAll("Parent", {{{"ID", 1}, {"A", 1}, {"B", 2}}, {{"ID", 2}, {"A", 2}, {"B", 2}}});
    schema.Create("Child", {{{"ID"}, {"X"}, {"Y"}}, {"ID"},
                            {{"FK", "Parent", {"X", "Y"}, kRuleRestrict, kRuleRestrict, match}}});
    // Refused inserts use up a number too, so the IDs of the cases cannot collide.
    std::int64_t id = 0;
    for (const Case& c : cases) {
      const std::int32_t expected = match == kMatchSimple ? c.simple
                                    : match == kMatchFull ? c.full
                                                          : c.partial;
      EXPECT_EQ(RaisedCode([&] { schema.Insert("Child", {{"ID", ++id}, {"X", c.x}, {"Y", c.y}}); }),
                expected)
          << "match " << int(match) << " key (" << (c.x ? std::to_string(*c.x) : "NULL") << ", "
          << (c.y ? std::to_string(*c.y) : "NULL") << ")";
    }
  }
}

}  // namespace
}  // namespace qbx::foreign_key_testing
