// Searches through TQBXTable on a database file against the brute-force
// model of random rows with NULL scores: filters, Locate, Lookup, the find
// operations, ranges, GotoKey and FindNearest on several indexes.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/dataset/cursor_dataset/player_rows_model.h"
#include "tests/engine/dataset/table/table_test_support.h"

namespace qbx::table_testing {
namespace {

using namespace player_model;

// Keeps two copies of the same rows, one in table_ and one in model_. A test asks the table for
// rows and asks Expected for the rows a plain predicate keeps in the same order, then compares the
// two. The predicate has to say in C++ exactly what the filter text, key or range says to the
// table.
class TableSearchTest : public TableTest {
 protected:
  void SetUp() override {
    table_ = NewTable("Players");
    table_->FieldDefs().Add("ID", host::ftInteger);
    table_->FieldDefs().Add("Name", host::ftString, 12);
    table_->FieldDefs().Add("Team", host::ftSmallint);
    table_->FieldDefs().Add("Score", host::ftInteger);
    table_->IndexDefs().Add("ByID", "ID", host::ixPrimary);
    table_->IndexDefs().Add("ByName", "Name", 0);
    // Score runs downwards inside each team, with NULL scores after all the others.
    // Order::kByTeamScore has to sort the model the same way, or every comparison on this index
    // fails.
    table_->IndexDefs().Add("ByTeamScore", "Team;Score", 0).DescFields = "Score";
    table_->CreateTable();
    table_->Open();
    // Appending in the model's storage order gives a walk without an index a known order to be
    // compared with.
    for (const Row& row : model_.StorageOrder()) {
      table_->AppendRecord({host::Variant(row.id), host::Variant(row.name), host::Variant(row.team),
                            row.score ? host::Variant(*row.score) : host::Variant::Null()});
    }
  }

  void UseIndex(const std::string& name) {
    table_->SetIndexName(name);
    table_->First();
  }
  Row Current() { return CurrentRow(*table_); }
  std::vector<Row> Walk() { return WalkRows(*table_); }
  std::vector<Row> Expected(const std::function<bool(const Row&)>& keep, Order order) const {
    return model_.Expected(keep, order);
  }
  // The model's rows in ByTeamScore order, and the first at or after a key.
  std::vector<Row> TeamScoreOrder() const {
    return Expected([](const Row&) { return true; }, Order::kByTeamScore);
  }

  // Declared in the derived class, so it is destroyed before the base destructor releases the
  // database component it is open on.
  std::unique_ptr<TQBXTable> table_;
  PlayerRows model_{20261215};
};

TEST_F(TableSearchTest, FilterTextDeliversExactlyTheMatchingRowsInEveryIndexOrder) {
  for (const FilterCase& c : FilterCases()) {
    // The filter is off while its text and options change, so both take effect together when it is
    // switched on again, and no case runs with the options of the one before.
    table_->SetFiltered(false);
    table_->SetFilter(c.text);
    table_->SetFilterOptions(c.options);
    table_->SetFiltered(true);
    for (const IndexCase& index : Indexes()) {
      UseIndex(index.index);
      const std::vector<Row> expected = Expected(c.keep, index.order);
      ExpectSameWalk(Walk(), expected, index.order, c.text + " on " + index.index);
      EXPECT_EQ(table_->RecordCount(), static_cast<int>(expected.size())) << c.text;
    }
  }
  table_->SetFiltered(false);
  EXPECT_EQ(table_->RecordCount(), static_cast<int>(model_.ByID().size()));
}

TEST_F(TableSearchTest, LocateFindsTheFirstMatchInIndexOrderOrStaysPut) {
  for (const IndexCase& index : Indexes()) {
    if (index.order == Order::kStorage) continue;  // no first match to compare keys with
    UseIndex(index.index);
    for (const LocateCase& c : LocateCases()) {
      SCOPED_TRACE(c.fields + " on " + index.index);
      // Starting from the last record makes Locate move to reach an earlier match, and gives a
      // failed search a place that differs from the first record.
      table_->Last();
      const int before = table_->FieldByName("ID")->AsInteger();
      const std::vector<Row> matches = Expected(c.match, index.order);
      const bool found = table_->Locate(c.fields, c.values, c.options);
      ASSERT_EQ(found, !matches.empty());
      if (found) {
        // Keys are compared, not IDs: rows with equal keys, such as two of one team with the same
        // score, may stand in either order. The match check below then makes sure that the row
        // found among such equals is one that was asked for.
        EXPECT_EQ(KeyOf(Current(), index.order), KeyOf(matches.front(), index.order));
        EXPECT_TRUE(c.match(Current())) << "found " << Current().id;
        // The found record is the one the next step starts from.
        table_->Next();
        if (!table_->Eof()) { EXPECT_FALSE(KeyLess(Current(), matches.front(), index.order)); }
      } else {
        EXPECT_EQ(table_->FieldByName("ID")->AsInteger(), before) << "not found leaves the record";
      }
    }
  }
}

TEST_F(TableSearchTest, LocateOnAFilteredTableFindsOnlyRecordsTheFilterShows) {
  table_->SetFilter("Team = 1 or Team = 3");
  table_->SetFiltered(true);
  // The filter text above, written for the model; the two must change together.
  const auto shown = [](const Row& r) { return r.team == 1 || r.team == 3; };
  for (const IndexCase& index : Indexes()) {
    if (index.order == Order::kStorage) continue;
    UseIndex(index.index);
    for (const LocateCase& c : LocateCases()) {
      SCOPED_TRACE(c.fields + " on " + index.index);
      // The first match expected is the first among shown rows, so a matching row of another team
      // that sorts earlier must be passed over.
      const std::vector<Row> matches =
          Expected([&](const Row& r) { return shown(r) && c.match(r); }, index.order);
      ASSERT_EQ(table_->Locate(c.fields, c.values, c.options), !matches.empty());
      if (matches.empty()) continue;
      EXPECT_EQ(KeyOf(Current(), index.order), KeyOf(matches.front(), index.order));
      EXPECT_TRUE(shown(Current())) << "found " << Current().id;
    }
  }
}

TEST_F(TableSearchTest, LocateOfANullFindsARowWithoutAScore) {
  UseIndex("ByID");
  const std::vector<Row> unscored = Expected([](const Row& r) { return !r.score; }, Order::kByID);
  ASSERT_FALSE(unscored.empty());
  // A NULL is looked for as a value of its own: it must find a record whose Score is NULL. IDs are
  // unique in this order, so the exact record can be checked.
  ASSERT_TRUE(table_->Locate("Score", {host::Variant::Null()}, 0));
  EXPECT_EQ(table_->FieldByName("ID")->AsInteger(), unscored.front().id);
}

TEST_F(TableSearchTest, LookupAnswersWithoutMoving) {
  UseIndex("ByName");
  // A place set by number on ByName, while the lookups below search by ID, so the current index
  // does not lead to the answer.
  table_->SetRecNo(5);
  const int at = table_->FieldByName("ID")->AsInteger();
  // The subscripts need a model of at least 160 rows.
  for (const Row& row : {model_.ByID()[0], model_.ByID()[41], model_.ByID()[159]}) {
    EXPECT_EQ(table_->Lookup("ID", {host::Variant(row.id)}, "Name"), host::Variant(row.name));
    EXPECT_EQ(table_->Lookup("ID", {host::Variant(row.id)}, "Score"),
              row.score ? host::Variant(*row.score) : host::Variant::Null());
  }
  EXPECT_TRUE(table_->Lookup("ID", {host::Variant(9999)}, "Name").IsNull());
  EXPECT_EQ(table_->FieldByName("ID")->AsInteger(), at);
}

// The filter text is set but never switched on here. The find operations must use it all the same,
// and the final count shows that they leave the table unfiltered.
TEST_F(TableSearchTest, FindOperationsWalkTheFilterTextInEveryIndexOrder) {
  table_->SetFilter("Team = 3 and Score < 60");
  // A NULL score does not satisfy Score < 60, so the predicate has to test that there is a score
  // before comparing it.
  const auto keep = [](const Row& r) { return r.team == 3 && r.score && *r.score < 60; };
  for (const IndexCase& index : Indexes()) {
    UseIndex(index.index);
    const std::vector<Row> expected = Expected(keep, index.order);
    ASSERT_FALSE(expected.empty());
    std::vector<Row> forward;
    for (bool found = table_->FindFirst(); found; found = table_->FindNext()) forward.push_back(Current());
    ExpectSameWalk(forward, expected, index.order, "FindFirst / FindNext on " + index.index);
    std::vector<Row> backward;
    for (bool found = table_->FindLast(); found; found = table_->FindPrior()) backward.push_back(Current());
    // Collected from the last match to the first, so it is turned round to be compared with the
    // same expected rows.
    std::reverse(backward.begin(), backward.end());
    ExpectSameWalk(backward, expected, index.order, "FindLast / FindPrior on " + index.index);
  }
  EXPECT_EQ(table_->RecordCount(), static_cast<int>(model_.ByID().size()))
      << "the table is unfiltered again";
}

// A range's bounds as values for the index columns and as rows of the
// model; what lies between them (both inclusive) in index order is shown.
struct RangeCase {
  std::string index;
  Order order;
  std::vector<host::Variant> low, high;
  Row low_row, high_row;
};

host::Variant ScoreValue(std::optional<int> score) {
  return score ? host::Variant(*score) : host::Variant::Null();
}

// Builds the values for SetRange and the rows for KeyLess from the same arguments, so the two
// forms of a bound cannot differ. The ID 0 and empty name are fillers that this order does not
// compare.
RangeCase TeamScoreRange(int low_team, std::optional<int> low_score, int high_team,
                         std::optional<int> high_score) {
  return {"ByTeamScore",
          Order::kByTeamScore,
          {host::Variant(low_team), ScoreValue(low_score)},
          {host::Variant(high_team), ScoreValue(high_score)},
          Row{0, "", low_team, low_score},
          Row{0, "", high_team, high_score}};
}

TEST_F(TableSearchTest, RangesShowExactlyTheModelsRowsBetweenTheirBounds) {
  // Bounds follow index order, not the size of the score. From 2/50 to 3/20 means team 2 from 50
  // downwards with its unscored rows, then team 3 from its highest score down to 20, without its
  // unscored rows. The last case has its low bound after its high one, so no row lies between them
  // and the range must be empty.
  const std::vector<RangeCase> cases = {
      TeamScoreRange(2, 100, 3, std::nullopt),  // the whole of teams 2 and 3
      TeamScoreRange(2, 50, 3, 20),
      TeamScoreRange(1, std::nullopt, 2, std::nullopt),  // team 1's unscored rows, then team 2
      TeamScoreRange(4, 100, 9, 0),
      {"ByID", Order::kByID, {host::Variant(40)}, {host::Variant(79)}, Row{40, "", 0, {}}, Row{79, "", 0, {}}},
      {"ByName", Order::kByName, {host::Variant("Jo")}, {host::Variant("Joe")}, Row{0, "Jo", 0, {}},
       Row{0, "Joe", 0, {}}},
      {"ByName", Order::kByName, {host::Variant("b")}, {host::Variant("a")}, Row{0, "b", 0, {}},
       Row{0, "a", 0, {}}},
  };
  for (std::size_t n = 0; n < cases.size(); ++n) {
    const RangeCase& c = cases[n];
    SCOPED_TRACE(testing::Message() << "range case " << n << " on " << c.index);
    const auto between = [&c](const Row& r) {
      // Inclusive at both ends: a row is left out only if it sorts before the low bound or after
      // the high one.
      return !KeyLess(r, c.low_row, c.order) && !KeyLess(c.high_row, r, c.order);
    };
    // The index is chosen before the range, because the bounds are values for the columns of the
    // current index.
    table_->SetIndexName(c.index);
    table_->SetRange(c.low, c.high);
    const std::vector<Row> expected = Expected(between, c.order);
    ExpectSameWalk(Walk(), expected, c.order, "range");
    EXPECT_EQ(table_->RecordCount(), static_cast<int>(expected.size()));
    // A filter narrows the range further.
    table_->SetFilter("Score > 50");
    table_->SetFiltered(true);
    const auto both = [&between](const Row& r) { return between(r) && r.score && *r.score > 50; };
    ExpectSameWalk(Walk(), Expected(both, c.order), c.order, "range and filter");
    // Switched off before the next case, whose first walk and count must see the range alone.
    table_->SetFiltered(false);
  }
  table_->CancelRange();
  EXPECT_EQ(table_->RecordCount(), static_cast<int>(model_.ByID().size()));
}

TEST_F(TableSearchTest, GotoKeyFindsExactlyTheModelsKeysNullScoresIncluded) {
  const std::vector<Row> ordered = TeamScoreOrder();
  table_->SetIndexName("ByTeamScore");
  for (int team = 0; team <= 5; ++team) {
    for (const std::optional<int> score : {std::optional<int>(), std::optional<int>(0),
                                           std::optional<int>(30), std::optional<int>(77),
                                           std::optional<int>(100)}) {
      SCOPED_TRACE(testing::Message() << team << "/" << (score ? std::to_string(*score) : "null"));
      const Row probe{0, "", team, score};
      // The model's answer: the first row with exactly this team and score, or the end when there
      // is none. Probes without a row are wanted too, since FindKey must then return false.
      const auto first = std::find_if(ordered.begin(), ordered.end(), [&](const Row& r) {
        return KeyOf(r, Order::kByTeamScore) == KeyOf(probe, Order::kByTeamScore);
      });
      // Score left out of the key is a NULL score.
      std::vector<host::Variant> key = {host::Variant(team)};
      // For 3/null the key is just {3}. It must find a row of team 3 without a score, and must
      // fail if each row of that team has one, not settle for any row of the team.
      if (score) key.push_back(host::Variant(*score));
      ASSERT_EQ(table_->FindKey(key), first != ordered.end());
      if (first == ordered.end()) continue;
      EXPECT_EQ(KeyOf(Current(), Order::kByTeamScore), KeyOf(probe, Order::kByTeamScore));
      // The first record of the key: the one before has a smaller key.
      table_->Prior();
      if (!table_->Bof()) { EXPECT_TRUE(KeyLess(Current(), probe, Order::kByTeamScore)); }
    }
  }
}

TEST_F(TableSearchTest, FindNearestLandsOnTheFirstKeyAtOrAfterTheOneAskedNullScoresIncluded) {
  const std::vector<Row> ordered = TeamScoreOrder();
  table_->SetIndexName("ByTeamScore");
  for (int team = 0; team <= 5; ++team) {
    // The scores -1 and 101 probe beyond the ends of a team. If its scores lie within 0 to 100,
    // then 101 lands on its first row, as scores descend, and -1 lands after its last score, on
    // its first unscored row or, without one, on the next team.
    for (const std::optional<int> score :
         {std::optional<int>(), std::optional<int>(-1), std::optional<int>(50), std::optional<int>(101)}) {
      SCOPED_TRACE(testing::Message() << team << "/" << (score ? std::to_string(*score) : "null"));
      const Row probe{0, "", team, score};
      table_->FindNearest({host::Variant(team), score ? host::Variant(*score) : host::Variant::Null()});
      // The binary search relies on the rows being sorted by the same KeyLess, which is why they
      // come from TeamScoreOrder.
      const auto at = std::lower_bound(ordered.begin(), ordered.end(), probe, [](const Row& a, const Row& b) {
        return KeyLess(a, b, Order::kByTeamScore);
      });
      // Past the last key the table stands on its last record.
      const Row& expected = at != ordered.end() ? *at : ordered.back();
      EXPECT_EQ(KeyOf(Current(), Order::kByTeamScore), KeyOf(expected, Order::kByTeamScore));
    }
  }
}

}  // namespace
}  // namespace qbx::table_testing
