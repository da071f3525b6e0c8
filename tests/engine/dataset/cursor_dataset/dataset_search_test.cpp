// Filters, Locate, Lookup, the find operations and ranges against a
// brute-force model of random rows, walked in the order of several indexes.
#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "dataset_base/database_error.h"
#include "tests/engine/dataset/cursor_dataset/dataset_test_support.h"
#include "tests/engine/dataset/cursor_dataset/player_rows_model.h"

namespace qbx::dataset_testing {
namespace {

using testing_support::ExpectRaises;
using namespace player_model;

// Compares what a table delivers through filters, searches and ranges with what a plain in-memory
// model computes from the same rows. The fixture stores the model's rows in a table with three
// indexes; a test then sets a condition on the table, states the same condition as a predicate on
// Row, and compares the walk with the rows Expected() returns in the matching order. The text or
// key given to the engine and the predicate must therefore be changed together. Further tests
// cover what must stay unchanged: the current record after a failed search, and the filter or
// range in force after a refused change.
class SearchTest : public DataSetTest {
 protected:
  SearchTest() {
    database_ = DiskDatabase("DB", "search.qbd");
    CreateTable(
        *database_, "Players",
        [](TQBXFieldDefs& fields) {
          AddField(fields, "ID", kAdvInteger);
          AddField(fields, "Name", kAdvVarchar, 12);
          AddField(fields, "Team", kAdvSmallInt);
          AddField(fields, "Score", kAdvInteger);
        },
        {{"ByID", {{"ID", false, false}}, true},
         {"ByName", {{"Name", false, false}}},
         {"ByTeamScore", {{"Team", false, false}, {"Score", true, false}}}});
    table_ = std::make_unique<TestTable>("DB", "Players");
    table_->Open();
    for (const Row& row : model_.StorageOrder()) {
      table_->Append();
      table_->FieldByName("ID")->SetAsInteger(row.id);
      table_->FieldByName("Name")->SetAsString(row.name);
      table_->FieldByName("Team")->SetAsInteger(row.team);
      // A row without a score leaves the field unset, which stores NULL; predicates in the tests
      // test r.score before using its value.
      if (row.score) table_->FieldByName("Score")->SetAsInteger(*row.score);
      table_->Post();
    }
  }

  Row Current() { return CurrentRow(*table_); }
  std::vector<Row> Walk() { return WalkRows(*table_); }
  std::vector<Row> Expected(const std::function<bool(const Row&)>& keep, Order order) const {
    return model_.Expected(keep, order);
  }

  // Must outlive table_, which is destroyed first because it is declared later.
  std::unique_ptr<TQBXDatabase> database_;
  std::unique_ptr<TestTable> table_;
  PlayerRows model_{20261214};
  // Declared after model_, since members are initialised in the order of declaration and this one
  // calls into the model.
  const std::vector<Row>& rows_ = model_.ByID();
};

TEST_F(SearchTest, FilterTextDeliversExactlyTheMatchingRowsInEveryIndexOrder) {
  const std::vector<FilterCase> cases = FilterCases();
  for (const FilterCase& c : cases) {
    // Switched off before the text and the options change, so a new text never runs with the
    // options of the case before it. Filtering is then turned on once and stays on while the
    // indexes change, which tests that a change of index keeps the filter.
    table_->SetFiltered(false);
    table_->SetFilter(c.text);
    table_->SetFilterOptions(c.options);
    table_->SetFiltered(true);
    for (const IndexCase& index : Indexes()) {
      table_->UseIndex(index.index);
      const std::vector<Row> expected = Expected(c.keep, index.order);
      ExpectSameWalk(Walk(), expected, index.order, c.text + " on " + index.index);
      EXPECT_EQ(table_->RecordCount(), static_cast<int>(expected.size())) << c.text;
    }
  }
  table_->SetFiltered(false);
  EXPECT_EQ(table_->RecordCount(), static_cast<int>(rows_.size()));
}

TEST_F(SearchTest, RecordHandlerFiltersBesideTheTextAndTakesEffectAtOnce) {
  table_->SetFilter("Team = 1");
  table_->SetFiltered(true);
  table_->SetOnFilterRecord([](host::TDataSet& dataset, bool& accept) {
    host::TField* score = dataset.FieldByName("Score");
    // A NULL score is refused before its value is read. Text and handler must both accept a
    // record: team 1 with a score of 7 passes the text but not the handler.
    accept = !score->IsNull() && score->AsInteger() % 2 == 0;
  });
  table_->UseIndex("ByID");
  const auto keep = [](const Row& r) { return r.team == 1 && r.score && *r.score % 2 == 0; };
  ExpectSameWalk(Walk(), Expected(keep, Order::kByID), Order::kByID, "handler and text");
  EXPECT_EQ(table_->RecordCount(), static_cast<int>(Expected(keep, Order::kByID).size()));
  // Removing the handler has to act on the active filter by itself; SetFiltered is not called
  // again before the walk.
  table_->SetOnFilterRecord(nullptr);
  ExpectSameWalk(Walk(), Expected([](const Row& r) { return r.team == 1; }, Order::kByID), Order::kByID,
                 "text alone");
}

// A failing record handler fails the read; it never lets records through.
TEST_F(SearchTest, RecordHandlerExceptionReachesTheCaller) {
  table_->SetOnFilterRecord([](host::TDataSet& dataset, bool&) {
    if (dataset.FieldByName("ID")->AsInteger() == 77) throw std::runtime_error("handler failed");
  });
  // Turning the filter on already reads records, so the handler's exception comes out of this
  // call. The data set must remain in the browse state, and the filter counts as on: the replaced
  // handler below limits the walk without another SetFiltered.
  EXPECT_THROW(table_->SetFiltered(true), std::runtime_error);
  EXPECT_EQ(table_->State(), host::dsBrowse);
  table_->SetOnFilterRecord([](host::TDataSet& dataset, bool& accept) {
    accept = dataset.FieldByName("ID")->AsInteger() <= 3;
  });
  table_->UseIndex("ByID");
  table_->First();
  std::vector<int> ids;
  for (const Row& row : Walk()) ids.push_back(row.id);
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3}));
}

TEST_F(SearchTest, LocateFindsTheFirstMatchInIndexOrderOrStaysPut) {
  const std::vector<LocateCase> cases = LocateCases();
  for (const std::string& index : {std::string("ByID"), std::string("ByTeamScore")}) {
    table_->UseIndex(index);
    const Order order = index == "ByID" ? Order::kByID : Order::kByTeamScore;
    for (const LocateCase& c : cases) {
      // Starts from the last record, so a search that ran on from the current position would miss
      // earlier matches. The id noted here is the one that must still be current when nothing is
      // found.
      table_->Last();
      const int before = table_->FieldByName("ID")->AsInteger();
      const std::vector<Row> matches = Expected(c.match, order);
      const bool found = table_->Locate(c.fields, c.values, c.options);
      ASSERT_EQ(found, !matches.empty()) << c.fields << " on " << index;
      if (found) {
        // Compares index keys and not whole rows, because several rows can share a team and score
        // and tie for first place. The next check makes sure that the record found really matches.
        EXPECT_EQ(KeyOf(Current(), order), KeyOf(matches.front(), order)) << c.fields << " on " << index;
        EXPECT_TRUE(c.match(Current())) << c.fields << " found " << Current().id;
      } else {
        EXPECT_EQ(table_->FieldByName("ID")->AsInteger(), before) << "not found leaves the record";
      }
    }
  }
}

TEST_F(SearchTest, LookupAnswersWithoutMoving) {
  table_->UseIndex("ByID");
  // Puts the data set on id 5, the fifth in ByID order; the last line of the test shows that none
  // of the lookups, found, missed or refused, moved it.
  table_->SetRecNo(5);
  for (const Row& row : {rows_[0], rows_[41], rows_[159]}) {
    EXPECT_EQ(table_->Lookup("ID", {host::Variant(row.id)}, "Name"), host::Variant(row.name));
    // Several result fields give an array of their values, in the order named.
    const host::Variant score = row.score ? host::Variant(*row.score) : host::Variant::Null();
    EXPECT_EQ(table_->Lookup("ID", {host::Variant(row.id)}, "Score;Name;ID"),
              host::Variant::Array({score, host::Variant(row.name), host::Variant(row.id)}));
  }
  EXPECT_TRUE(table_->Lookup("ID", {host::Variant(9999)}, "Name").IsNull());
  // With no match the result is a plain NULL even for several result fields, not an array of
  // NULLs.
  EXPECT_TRUE(table_->Lookup("ID", {host::Variant(9999)}, "Name;Score").IsNull());
  // The key exists here, so the exception comes from the unknown result field.
  EXPECT_THROW(table_->Lookup("ID", {host::Variant(rows_[0].id)}, "Name;Nope"), host::DatabaseError);
  EXPECT_EQ(table_->FieldByName("ID")->AsInteger(), 5);
}

TEST_F(SearchTest, FindOperationsWalkTheFilterTextOfAnUnfilteredTable) {
  table_->UseIndex("ByID");
  // The text is set but Filtered stays off: the find calls use it on their own, and ordinary reads
  // still see the whole table.
  table_->SetFilter("Team = 3 and Score < 60");
  const std::vector<Row> expected =
      Expected([](const Row& r) { return r.team == 3 && r.score && *r.score < 60; }, Order::kByID);
  ASSERT_FALSE(expected.empty());
  std::vector<Row> forward;
  // The loop ends on a find that returns false and leaves the data set on the last match, which
  // the check after the walk depends on.
  for (bool found = table_->FindFirst(); found; found = table_->FindNext()) forward.push_back(Current());
  ExpectSameWalk(forward, expected, Order::kByID, "FindFirst / FindNext");
  EXPECT_EQ(table_->FieldByName("ID")->AsInteger(), expected.back().id)
      << "a find past the last match stays on it";
  std::vector<Row> backward;
  for (bool found = table_->FindLast(); found; found = table_->FindPrior()) backward.push_back(Current());
  // Collected from last to first, so it is turned round before the comparison with the ascending
  // list.
  std::reverse(backward.begin(), backward.end());
  ExpectSameWalk(backward, expected, Order::kByID, "FindLast / FindPrior");
  EXPECT_EQ(table_->RecordCount(), static_cast<int>(rows_.size())) << "the table is unfiltered again";
  ASSERT_TRUE(table_->FindFirst());
  table_->Refresh();
  EXPECT_EQ(table_->FieldByName("ID")->AsInteger(), expected.front().id) << "Refresh stays on the found record";
}

TEST_F(SearchTest, RangeKeepsKeysBetweenItsBoundsUntilTheIndexChanges) {
  table_->UseIndex("ByTeamScore");
  // Gives bounds for Team alone, the first field of a two-field index; both bounds belong to the
  // range, so teams 2 and 3 are kept with whatever score.
  table_->UseRange(host::Variant(2), host::Variant(3));
  const auto in_range = [](const Row& r) { return r.team >= 2 && r.team <= 3; };
  ExpectSameWalk(Walk(), Expected(in_range, Order::kByTeamScore), Order::kByTeamScore, "range");
  EXPECT_EQ(table_->RecordCount(), static_cast<int>(Expected(in_range, Order::kByTeamScore).size()));

  table_->SetFilter("Score > 50");
  table_->SetFiltered(true);
  // Range and filter narrow the walk together, and a NULL score fails the comparison. Turning the
  // filter off afterwards leaves the range in place.
  const auto both = [&](const Row& r) { return in_range(r) && r.score && *r.score > 50; };
  ExpectSameWalk(Walk(), Expected(both, Order::kByTeamScore), Order::kByTeamScore, "range and filter");
  table_->SetFiltered(false);

  // An unknown index is refused with the range and order still in force.
  ExpectRaises(10325, [&] { table_->SwitchToIndex("NoSuchIndex"); });
  // ByTeamScore has two fields, so 2 shows that the refused switch did not replace the description
  // of the current index.
  EXPECT_EQ(table_->IndexFieldCount, 2);
  ExpectSameWalk(Walk(), Expected(in_range, Order::kByTeamScore), Order::kByTeamScore, "range kept");

  table_->UseIndex("ByID");
  ExpectSameWalk(Walk(), Expected([](const Row&) { return true; }, Order::kByID), Order::kByID,
                 "range gone with the index change");
}

TEST_F(SearchTest, FilteredTrueAgainStillMovesToTheFirstRecord) {
  table_->UseIndex("ByID");
  table_->SetFiltered(true);
  table_->SetRecNo(10);
  // Filtered is already true, yet the call must not be skipped as a change to the same value: it
  // moves from record 10 to id 1.
  table_->SetFiltered(true);
  EXPECT_EQ(table_->FieldByName("ID")->AsInteger(), 1);
}

// The manager's handlers turn the same filter off, edit, and turn it on
// again at every event: the filter then admits by the records as they are
// after the edit.
TEST_F(SearchTest, AFilterTurnedOnAgainAdmitsTheRecordsAsTheyAreNow) {
  table_->UseIndex("ByID");
  table_->SetFilter("Team = 1 or Name = 'Zed'");
  table_->SetFiltered(true);
  const auto admitted = [](const Row& r) { return r.team == 1 || r.name == "Zed"; };
  // Picks a row that neither half of the filter admits, so the edits of its name alone decide
  // whether it gets in. The model is not updated by those edits; below, just the row's id is used,
  // which stays the same.
  const auto outside = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return !admitted(r); });
  ASSERT_NE(outside, rows_.end());
  const int before = table_->RecordCount();
  for (const char* name : {"Zed", "Zoe"}) {
    // The filter has to be off for Locate to reach a row it would hide. "Zed" brings the row in,
    // giving before + 1; "Zoe" takes it out again, giving before. A result remembered from the
    // earlier run of the same filter text would fail one of the two rounds.
    table_->SetFiltered(false);
    ASSERT_TRUE(table_->Locate("ID", {host::Variant(outside->id)}, 0));
    table_->Edit();
    table_->FieldByName("Name")->SetAsString(name);
    table_->Post();
    table_->SetFiltered(true);
    const bool in = std::string(name) == "Zed";
    EXPECT_EQ(table_->RecordCount(), before + (in ? 1 : 0)) << name;
    EXPECT_EQ(table_->Locate("ID", {host::Variant(outside->id)}, 0), in) << name;
  }
}

TEST_F(SearchTest, BadFilterTextRaisesAndKeepsThePreviousFilter) {
  table_->SetFilter("Team = 4");
  table_->SetFiltered(true);
  // Taken while the good filter is active, as the measure for the check after the failed change.
  const int team_four = table_->RecordCount();
  // The text is parsed inside SetFilter, so the error is raised there and not at the next read,
  // and the records admitted remain those of team 4.
  EXPECT_NE(testing_support::RaisedCode([&] { table_->SetFilter("Team = = 4"); }), 0);
  EXPECT_EQ(table_->RecordCount(), team_four);
}

}  // namespace
}  // namespace qbx::dataset_testing
