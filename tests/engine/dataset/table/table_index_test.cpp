// Choosing the order of a TQBXTable: IndexName and IndexFieldNames replace
// each other, an empty selector means storage order, and an index that
// does not exist is refused without changing the order.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/dataset/table/table_test_support.h"

namespace qbx::table_testing {
namespace {

// Four rows and three indexes are set up so that storage order and the three index orders all
// differ. A test picks a selector and compares the IDs in the order the table then shows them, so
// a selector that had no effect gives the wrong list.
class TableIndexTest : public TableTest {
 protected:
  void SetUp() override {
    table_ = NewTable("T");
    table_->FieldDefs().Add("ID", host::ftInteger);
    table_->FieldDefs().Add("Name", host::ftString, 10);
    table_->FieldDefs().Add("Score", host::ftInteger);
    table_->IndexDefs().Add("ByName", "Name", 0);
    // Rows 2 and 4 share the score 10, so Name decides between them: "bo" before "dee" gives 4, 2.
    table_->IndexDefs().Add("ByScoreName", "Score;Name", 0);
    // The option applies to both columns, so the tie at 10 is reversed as well and gives 2, 4.
    table_->IndexDefs().Add("ByScoreDesc", "Score;Name", host::ixDescending);
    table_->CreateTable();
    table_->Open();
    // Storage order 1..4; by name 3 4 1 2; by score, then name, 4 2 1 3,
    // and the other way round 3 1 2 4.
    table_->AppendRecord({host::Variant(1), host::Variant("cy"), host::Variant(20)});
    table_->AppendRecord({host::Variant(2), host::Variant("dee"), host::Variant(10)});
    table_->AppendRecord({host::Variant(3), host::Variant("al"), host::Variant(30)});
    table_->AppendRecord({host::Variant(4), host::Variant("bo"), host::Variant(10)});
  }
  // The walk starts at the first record whatever the position was, and leaves the table at its
  // end.
  std::vector<int> IDs() {
    std::vector<int> ids;
    for (table_->First(); !table_->Eof(); table_->Next()) {
      ids.push_back(table_->FieldByName("ID")->AsInteger());
    }
    return ids;
  }

  std::unique_ptr<TQBXTable> table_;
};

TEST_F(TableIndexTest, EachSelectorOrdersTheRecordsAndBlanksTheOtherKind) {
  // Exactly one of the two names is set in each case. Null means "not used here", while an empty
  // string is a real selector that asks for storage order. The cases run on one table, so each
  // also replaces the selector left by the one before.
  struct Case {
    const char* index_name;        // set when not null
    const char* index_field_names; // set when not null
    std::vector<int> order;
  };
  const std::vector<Case> cases = {
      {"ByName", nullptr, {3, 4, 1, 2}},
      {nullptr, "Score;Name", {4, 2, 1, 3}},
      {nullptr, "Score", {4, 2, 1, 3}},  // the first index led by Score
      {"ByScoreDesc", nullptr, {3, 1, 2, 4}},
      {"", nullptr, {1, 2, 3, 4}},
      {nullptr, "Name", {3, 4, 1, 2}},
      {nullptr, "", {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    const std::string selector = c.index_name ? c.index_name : c.index_field_names;
    SCOPED_TRACE(selector);
    if (c.index_name != nullptr) {
      table_->SetIndexName(c.index_name);
      EXPECT_EQ(table_->IndexName(), c.index_name);
      EXPECT_EQ(table_->IndexFieldNames(), "");
    } else {
      table_->SetIndexFieldNames(c.index_field_names);
      EXPECT_EQ(table_->IndexFieldNames(), c.index_field_names);
      EXPECT_EQ(table_->IndexName(), "");
    }
    EXPECT_EQ(IDs(), c.order);
  }
}

TEST_F(TableIndexTest, AnUnknownIndexIsRefusedAndTheOrderStays) {
  table_->SetIndexName("ByName");
  testing_support::ExpectRaises(10325, [&] { table_->SetIndexName("NoSuchIndex"); });
  EXPECT_EQ(table_->IndexName(), "ByName");
  EXPECT_EQ(IDs(), (std::vector<int>{3, 4, 1, 2}));
  // ID is a field of the table, but no index starts with it, so there is no order to switch to.
  EXPECT_THROW(table_->SetIndexFieldNames("ID"), host::DatabaseError);
  EXPECT_EQ(table_->IndexName(), "ByName");
  EXPECT_EQ(IDs(), (std::vector<int>{3, 4, 1, 2}));
}

TEST_F(TableIndexTest, TheSelectorOfAClosedTableTakesEffectWhenItOpens) {
  table_->Close();
  table_->SetIndexFieldNames("Name");
  table_->Open();
  EXPECT_EQ(IDs(), (std::vector<int>{3, 4, 1, 2}));
  table_->Close();
  // A closed table accepts the name without checking it; the refusal comes from Open, which leaves
  // the table closed.
  table_->SetIndexName("Missing");
  testing_support::ExpectRaises(10325, [&] { table_->Open(); });
  EXPECT_FALSE(table_->Active());
}

TEST_F(TableIndexTest, AnIndexIsFoundByItsLeadingColumnsAndTheirOrder) {
  using Names = std::vector<std::string>;
  struct Case {
    Names fields;
    Names orders;
    std::string found;
  };
  // An empty direction matches an ascending index. Score with DESC passes over ByScoreName and
  // finds ByScoreDesc, whereas ASC with DESC finds nothing because ByScoreDesc descends in both
  // columns. An empty result means no index fits.
  const std::vector<Case> cases = {
      {{"Name"}, {""}, "ByName"},
      {{"Score", "Name"}, {"", ""}, "ByScoreName"},
      {{"Score"}, {"DESC"}, "ByScoreDesc"},
      {{"Score", "Name"}, {"ASC", "DESC"}, ""},
      {{"ID"}, {""}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.found);
    // The third list holds one empty string per field, to match the other two in length.
    EXPECT_EQ(table_->FindIndexForFields(c.fields, c.orders, Names(c.fields.size())), c.found);
  }
  table_->Close();
  testing_support::ExpectRaises(11382, [&] { table_->FindIndexForFields({"Name"}, {""}, {""}); });
}

TEST_F(TableIndexTest, TheIndexFieldsAreTheCurrentIndexsColumns) {
  table_->SetIndexName("ByScoreName");
  // The very same field objects are expected, not merely fields of equal name.
  EXPECT_EQ(table_->GetIndexField(0), table_->FieldByName("Score"));
  EXPECT_EQ(table_->GetIndexField(1), table_->FieldByName("Name"));
  // ByScoreName has two columns, so 2 is the first position out of range. In storage order there
  // are no index columns, and even 0 is refused.
  EXPECT_EQ(RaisedDatabaseError([&] { table_->GetIndexField(2); }), "Field index out of range");
  table_->SetIndexName("");
  EXPECT_EQ(RaisedDatabaseError([&] { table_->GetIndexField(0); }), "Field index out of range");
}

}  // namespace
}  // namespace qbx::table_testing
