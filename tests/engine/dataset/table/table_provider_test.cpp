// What a data provider asks of a table component: its name and command
// text, index definitions by kind, key fields, default order, parameters
// as a range, transactions of its database and the update handler.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dataset_base/params.h"
#include "tests/engine/dataset/table/table_test_support.h"

namespace qbx::table_testing {
namespace {

class TableProviderTest : public TableTest {
 protected:
  // Players (ID, Name, Team): primary key ID, unique ByName, plain ByTeam.
  void SetUp() override {
    table_ = NewTable("Players");
    table_->FieldDefs().Add("ID", host::ftInteger);
    table_->FieldDefs().Add("Name", host::ftString, 10);
    table_->FieldDefs().Add("Team", host::ftInteger);
    table_->IndexDefs().Add("ByID", "ID", host::ixPrimary);
    table_->IndexDefs().Add("ByName", "Name", host::ixUnique);
    table_->IndexDefs().Add("ByTeam", "Team", 0);
    table_->CreateTable();
    table_->Open();
    for (int id = 1; id <= 6; ++id) {
      table_->AppendRecord(
          {host::Variant(id), host::Variant("p" + std::to_string(id)), host::Variant(id % 3)});
    }
  }

  std::vector<int> Ids() {
    std::vector<int> ids;
    for (table_->First(); !table_->Eof(); table_->Next()) {
      ids.push_back(table_->FieldByName("ID")->AsInteger());
    }
    return ids;
  }

  std::unique_ptr<TQBXTable> table_;
};

TEST_F(TableProviderTest, ItIsSqlBasedAndQuotesWithAtSigns) {
  EXPECT_TRUE(table_->PSIsSQLBased());
  EXPECT_TRUE(table_->PSIsSQLSupported());
  EXPECT_EQ(table_->PSGetQuoteChar(), " @ ");
  EXPECT_EQ(table_->PSGetTableName(), "Players");
  EXPECT_EQ(table_->PSGetParams(), nullptr);
  table_->Close();
  table_->PSSetCommandText("");  // an empty text keeps the name
  EXPECT_EQ(table_->TableName(), "Players");
  table_->PSSetCommandText("Teams");
  EXPECT_EQ(table_->PSGetTableName(), "Teams");
}

TEST_F(TableProviderTest, IndexDefinitionsByKind) {
  struct Case {
    host::TIndexOptions types;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {0, {"ByID", "ByName", "ByTeam"}},
      {host::ixPrimary, {"ByID"}},
      {host::ixUnique, {"ByName"}},
      {host::ixPrimary | host::ixUnique, {"ByID", "ByName"}},
      {host::ixDescending, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    for (const host::TIndexDef& index : table_->PSGetIndexDefs(c.types)) names.push_back(index.Name);
    EXPECT_EQ(names, c.names) << "types " << c.types;
  }
}

TEST_F(TableProviderTest, KeyFieldsAreTheFirstUniqueIndexWhoseFieldsTheDatasetHas) {
  EXPECT_EQ(table_->PSGetKeyFields(), "Name");
  // Closed, the dataset has no fields: the first unique index still answers.
  table_->Close();
  EXPECT_EQ(table_->PSGetKeyFields(), "Name");
  // A table that does not exist has no keys.
  auto missing = NewTable("Nowhere");
  EXPECT_EQ(missing->PSGetKeyFields(), "");
}

TEST_F(TableProviderTest, DefaultOrderFollowsTheChosenIndexElseThePrimaryElseAUniqueOne) {
  struct Case {
    const char* index_name;
    const char* index_field_names;
    const char* order;  // fields of the answer; "" for none
  };
  const Case cases[] = {
      {"", "", "ID"},             // nothing chosen: the primary index
      {"ByTeam", "", "Team"},     // the chosen index
      {"ByName", "", "Name"},
      {"", "Team", "Team"},       // the index of the chosen fields
  };
  for (const Case& c : cases) {
    if (*c.index_field_names != '\0') {
      table_->SetIndexFieldNames(c.index_field_names);
    } else {
      table_->SetIndexName(c.index_name);
    }
    std::unique_ptr<host::TIndexDef> order = table_->PSGetDefaultOrder();
    ASSERT_NE(order, nullptr) << c.index_name << c.index_field_names;
    EXPECT_EQ(order->Fields, c.order) << c.index_name << c.index_field_names;
  }
  // The answer is a copy: changing it leaves the table's definitions alone.
  table_->SetIndexName("");
  table_->PSGetDefaultOrder()->Fields = "Team";
  EXPECT_EQ(table_->PSGetDefaultOrder()->Fields, "ID");
}

TEST_F(TableProviderTest, ParametersBecomeARangeOnTheCurrentIndex) {
  table_->SetIndexName("ByTeam");
  struct Case {
    const char* name;  // "" for a parameter that goes by its place
    int team;
    std::vector<int> ids;
  };
  const Case cases[] = {
      {"Team", 1, {1, 4}},
      {"", 2, {2, 5}},   // the first index column
      {"team", 0, {3, 6}},
  };
  for (const Case& c : cases) {
    host::TParams params;
    params.CreateParam(host::ftInteger, c.name, host::ptInput).SetValue(host::Variant(c.team));
    table_->Close();
    table_->PSSetParams(params);  // opens the table
    EXPECT_TRUE(table_->Active());
    EXPECT_EQ(Ids(), c.ids) << c.name << " " << c.team;
  }
  table_->PSSetParams(host::TParams());
  EXPECT_EQ(Ids().size(), 6u);
}

TEST_F(TableProviderTest, TransactionsOfItsDatabase) {
  EXPECT_FALSE(table_->PSInTransaction());
  table_->PSStartTransaction();
  EXPECT_TRUE(table_->PSInTransaction());
  EXPECT_TRUE(Database().InTransaction());
  table_->Edit();
  table_->FieldByName("Name")->SetAsString("rolled");
  table_->Post();
  table_->PSEndTransaction(false);
  EXPECT_FALSE(table_->PSInTransaction());
  table_->First();
  EXPECT_EQ(table_->FieldByName("Name")->AsString(), "p1");

  table_->PSStartTransaction();
  table_->Edit();
  table_->FieldByName("Name")->SetAsString("kept");
  table_->Post();
  table_->PSEndTransaction(true);
  EXPECT_FALSE(Database().InTransaction());
  table_->First();
  EXPECT_EQ(table_->FieldByName("Name")->AsString(), "kept");

  // A closed table asks its database component.
  auto closed = NewTable("Players");
  Database().StartTransaction();
  EXPECT_TRUE(closed->PSInTransaction());
  Database().Rollback();
  EXPECT_FALSE(closed->PSInTransaction());
}

TEST_F(TableProviderTest, TheUpdateHandlerDecidesWhetherTheChangeWasApplied) {
  struct Case {
    host::TUpdateKind kind;
    host::TUpdateAction answer;
    bool applied;
  };
  const Case cases[] = {
      {host::ukModify, host::uaApplied, true},
      {host::ukInsert, host::uaSkip, false},
      {host::ukDelete, host::uaFail, false},
  };
  EXPECT_FALSE(table_->PSUpdateRecord(host::ukModify, *table_));  // no handler
  for (const Case& c : cases) {
    host::TUpdateKind seen_kind = host::ukModify;
    host::TUpdateAction first_action = host::uaApplied;
    host::TDataSet* seen_delta = nullptr;
    table_->OnUpdateRecord = [&](host::TDataSet& delta, host::TUpdateKind kind,
                                 host::TUpdateAction& action) {
      seen_delta = &delta;
      seen_kind = kind;
      first_action = action;
      action = c.answer;
    };
    auto delta = NewTable("Players");
    EXPECT_EQ(table_->PSUpdateRecord(c.kind, *delta), c.applied);
    EXPECT_EQ(seen_delta, delta.get());
    EXPECT_EQ(seen_kind, c.kind);
    EXPECT_EQ(first_action, host::uaFail);
  }
}

}  // namespace
}  // namespace qbx::table_testing
