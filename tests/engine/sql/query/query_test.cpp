// The query component: opening shows the last statement's result, ExecSQL
// runs text without one, preparing and its refusals, rows affected,
// parameters from the text, from the caller and from a master, and the
// database's SQL events.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dataset_base/data_source.h"
#include "dataset_base/database_error.h"
#include "tests/engine/sql/query/query_test_support.h"
#include "tests/engine/support/raised_error.h"

namespace qbx::query_testing {
namespace {

using ::testing::ElementsAre;
using testing_support::Raised;

// The text of the host database error the action raised; "" when none.
std::string RaisedDatabaseError(const std::function<void()>& action) {
  // Only the host's database error is caught; an exception of another type passes through and
  // fails the test. The messages compared this way have no "Native error" suffix, unlike those
  // read through Raised.
  try {
    action();
  } catch (const host::DatabaseError& error) {
    return error.what();
  }
  return std::string();
}

TEST_F(QueryTest, OpeningShowsTheLastStatementsResult) {
  auto query = NewQuery("UPDATE 2;\nSELECT Pets Owner 1");
  query->Open();
  EXPECT_THAT(Names(*query), ElementsAre("rex", "kit"));
  // Both statements ran, in the order of the text, though only the last one's rows are shown. The
  // 2 rows affected below come from the UPDATE; the SELECT adds none.
  EXPECT_THAT(Journal(), ElementsAre("update 2", "select Pets Owner=1"));
  EXPECT_EQ(query->RowsAffected(), 2);
  EXPECT_TRUE(query->ReadOnly());
  query->Close();
  // Open prepared the query by itself, so Close undoes that as well. A query prepared by an
  // explicit call is treated differently, as later tests show.
  EXPECT_FALSE(query->Prepared());
  // Opened again, the text runs again.
  query->Open();
  // Two runs of two statements make four entries, which shows that reopening does not reuse the
  // earlier result.
  EXPECT_EQ(Journal().size(), 4u);
  // Unpreparing frees the result: the query closes with it.
  query->UnPrepare();
  EXPECT_FALSE(query->Active());
  EXPECT_FALSE(query->Prepared());
  EXPECT_EQ(query->Database(), nullptr);
}

TEST_F(QueryTest, ALiveResultCanBeEdited) {
  auto query = NewQuery("SELECT Pets Owner 2");
  // The request has to be made before the query opens; without it the result is read-only, as in
  // the test above.
  query->RequestLive = true;
  query->Open();
  EXPECT_FALSE(query->ReadOnly());
  query->Edit();
  query->FieldByName("Name")->SetAsString("max");
  query->Post();
  // Closing and opening runs the text anew, so "max" must have reached the table itself and not
  // just the result that was edited.
  query->Close();
  query->Open();
  EXPECT_THAT(Names(*query), ElementsAre("max"));
}

// The last statement decides whether there is a result to show. The SELECT comes first here and
// the UPDATE last, so Open is refused, but only after both have run: their effects are not taken
// back.
TEST_F(QueryTest, TextWithoutAResultRunsButDoesNotOpen) {
  auto query = NewQuery("SELECT Pets; UPDATE 5");
  EXPECT_EQ(Raised([&] { query->Open(); }).message,
            "Error creating table handle - Native error: 20001");
  EXPECT_FALSE(query->Active());
  EXPECT_THAT(Journal(), ElementsAre("select Pets", "update 5"));
  // The failed Open leaves the query usable, and the same text runs through ExecSQL without
  // complaint.
  query->ExecSQL();
  EXPECT_EQ(query->RowsAffected(), 5);
  EXPECT_EQ(query->Database(), nullptr);  // nothing holds the database any longer
}

TEST_F(QueryTest, RowsAffectedOutliveTheRunOnlyWithoutAResult) {
  struct Case {
    const char* text;
    std::int32_t after_exec;
  };
  // The count of "UPDATE 3 4" is 3 + 4 = 7, and it remains after the run. With a SELECT last, the
  // query has no count to give once the run is over and returns to -1, its value before any run.
  const std::vector<Case> cases = {
      {"UPDATE 3 4", 7},
      {"UPDATE 3; SELECT Pets", -1},
  };
  for (const Case& c : cases) {
    auto query = NewQuery(c.text);
    EXPECT_EQ(query->RowsAffected(), -1) << c.text;
    query->ExecSQL();
    EXPECT_FALSE(query->Prepared()) << c.text;
    EXPECT_EQ(query->RowsAffected(), c.after_exec) << c.text;
    // Held prepared, the processor's own count is read.
    query->Prepare();
    query->ExecSQL();
    // While the query is held prepared, both texts report their count: 3 + 4 = 7 for the first and
    // 3 + 0 = 3 for the second. UnPrepare then takes the second back to -1, while the first keeps
    // its 7.
    EXPECT_EQ(query->RowsAffected(), 3 + (c.after_exec == 7 ? 4 : 0)) << c.text;
    query->UnPrepare();
    EXPECT_EQ(query->RowsAffected(), c.after_exec) << c.text;
  }
}

TEST_F(QueryTest, RefusalsNameTheirCode) {
  struct Case {
    const char* what;
    const char* text;
    std::function<void(TQBXQuery&)> act;
    std::string message;
  };
  // The same message comes with different codes: missing text is 30142 from Prepare but 20034 from
  // Open and ExecSQL. The comparison covers the whole message, so a changed code fails the case
  // too.
  const std::vector<Case> cases = {
      {"prepare without text", "", [](TQBXQuery& q) { q.Prepare(); },
       "No SQL statement available - Native error: 30142"},
      {"open without text", "", [](TQBXQuery& q) { q.Open(); },
       "No SQL statement available - Native error: 20034"},
      {"exec without text", "", [](TQBXQuery& q) { q.ExecSQL(); },
       "No SQL statement available - Native error: 20034"},
      {"prepare while open", "SELECT Pets",
       [](TQBXQuery& q) {
         q.Open();
         q.Prepare();
       },
       "Cannot perform this operation on an open dataset - Native error: 30141"},
      {"a statement's own error", "UPDATE 1; SELECT Nowhere", [](TQBXQuery& q) { q.Open(); },
       "Table 'Nowhere' does not exist in the database file '" + folder_.path() +
           "/query.qbd' - Native error: 10797"},
  };
  for (const Case& c : cases) {
    auto query = NewQuery(c.text);
    EXPECT_EQ(Raised([&] { c.act(*query); }).message, c.message) << c.what;
  }
}

TEST_F(QueryTest, AFailedOpenLeavesTheQueryClosedAndUnprepared) {
  auto query = NewQuery("SELECT Nowhere");
  EXPECT_NE(Raised([&] { query->Open(); }).code, 0);
  EXPECT_FALSE(query->Active());
  EXPECT_FALSE(query->Prepared());
  EXPECT_EQ(query->Database(), nullptr);
}

TEST_F(QueryTest, ExecSQLIsRefusedOnAnOpenQuery) {
  auto query = NewQuery("SELECT Pets");
  query->Open();
  // The words match those of Prepare on an open query, but this refusal is the host's own error
  // and carries no native code.
  EXPECT_EQ(RaisedDatabaseError([&] { query->ExecSQL(); }),
            "Cannot perform this operation on an open dataset");
}

TEST_F(QueryTest, ParametersComeFromTheTextAndKeepTheirValuesAcrossChanges) {
  auto query = NewQuery("SELECT Pets Owner :who");
  // The list is filled as soon as the text is set, before anything is prepared, so values can be
  // bound right away.
  ASSERT_EQ(query->Params().Count(), 1);
  query->Params().ParamByName("who").SetValue(host::Variant(1));
  query->Open();
  EXPECT_THAT(Names(*query), ElementsAre("rex", "kit"));
  // New text closes and unprepares; a name that stays keeps its value.
  query->SetSQLText("UPDATE :n;\nSELECT Pets Owner :WHO");
  EXPECT_FALSE(query->Active());
  EXPECT_FALSE(query->Prepared());
  // The new text names n and WHO. The latter is matched to who without regard to case and keeps
  // its 1, which is why the rows below are the same; only n still needs a value.
  ASSERT_EQ(query->Params().Count(), 2);
  query->Params().ParamByName("n").SetValue(host::Variant(6));
  query->Open();
  EXPECT_THAT(Names(*query), ElementsAre("rex", "kit"));
  EXPECT_EQ(query->RowsAffected(), 6);
  // The same text again changes nothing.
  query->SetSQLText("UPDATE :n;\nSELECT Pets Owner :WHO");
  EXPECT_TRUE(query->Active());
}

TEST_F(QueryTest, AParameterTypeTheEngineLacksIsRefused) {
  auto query = NewQuery("UPDATE :n");
  host::TParam& n = query->Params().ParamByName("n");
  n.SetValue(host::Variant(1));
  // The type is set after the value, so that nothing the assignment does to the type can replace
  // it.
  n.DataType = host::ftBCD;
  EXPECT_EQ(Raised([&] { query->ExecSQL(); }).code, 30289);
  EXPECT_EQ(query->Database(), nullptr);
}

TEST_F(QueryTest, UnboundParametersFollowTheMasterOnEveryMove) {
  host::TDataSource source;
  source.SetDataSet(owners_.get());
  // The parameter has the name of the master's field, and no value is bound to it, so it takes the
  // value of the master's current row. ID 1 gives rex and kit, and after Next ID 2 gives tom,
  // without the query being reopened by hand.
  auto query = NewQuery("SELECT Pets Owner :ID");
  query->SetDataSource(&source);
  query->Open();
  EXPECT_THAT(Names(*query), ElementsAre("rex", "kit"));
  owners_->Next();
  EXPECT_THAT(Names(*query), ElementsAre("tom"));
  // Held prepared, a move still runs the text with the new value.
  query->Close();
  query->Prepare();
  query->Open();
  owners_->First();
  EXPECT_THAT(Names(*query), ElementsAre("rex", "kit"));
  // A value the caller binds stays.
  query->Params().ParamByName("ID").SetValue(host::Variant(2));
  owners_->Next();
  owners_->Next();
  EXPECT_THAT(Names(*query), ElementsAre("tom"));
  query->SetDataSource(nullptr);
}

TEST_F(QueryTest, ASourceShowingTheQueryIsACircle) {
  auto query = NewQuery("SELECT Pets");
  host::TDataSource own;
  own.SetDataSet(query.get());
  EXPECT_EQ(RaisedDatabaseError([&] { query->SetDataSource(&own); }),
            "Circular datalinks are not allowed");
  // The refused source is not kept: the query is left without one.
  EXPECT_EQ(query->DataSource(), nullptr);
}

TEST_F(QueryTest, TheDatabaseSeesEveryRunAndCanStopIt) {
  std::vector<std::string> seen;
  bool abort = false;
  // The handlers refer to the test's own locals, so statements may run only while its body does.
  // The flag abort is read at each call, which lets one handler first allow a run and later stop
  // it.
  database_.BeforeExecuteSQL = [&](TQBXQuery&, bool& stop) {
    seen.push_back("before");
    stop = abort;
  };
  database_.AfterExecuteSQL = [&](TQBXQuery&) { seen.push_back("after"); };
  auto query = NewQuery("UPDATE 1");
  query->ExecSQL();
  EXPECT_THAT(seen, ElementsAre("before", "after"));
  abort = true;
  EXPECT_EQ(RaisedDatabaseError([&] { query->ExecSQL(); }),
            "Execute SQL script is blocked by database event");
  auto select = NewQuery("SELECT Pets");
  EXPECT_EQ(RaisedDatabaseError([&] { select->Open(); }),
            "Execute SQL script is blocked by database event");
  // The single entry is from the first run: neither blocked text reached its statement. The
  // blocked Open also leaves the query unprepared.
  EXPECT_THAT(Journal(), ElementsAre("update 1"));
  EXPECT_FALSE(select->Prepared());
}

}  // namespace
}  // namespace qbx::query_testing
