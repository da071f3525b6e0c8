// Filters, Locate, Lookup, the find operations and ranges against a
// brute-force model of random rows, walked in the order of several indexes.
#include <algorithm>
#include <cctype>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/dataset/database_error.h"
#include "platform/collation.h"
#include "tests/engine/dataset/dataset/dataset_test_support.h"

namespace qbx::dataset_testing {
namespace {

using testing_support::ExpectRaises;

// One row of the model, held in memory beside the real table. An empty score stands for NULL, so
// predicates test it before reading the number.
struct Row {
  int id;
  std::string name;
  int team;
  std::optional<int> score;  // NULL now and then
};

std::string Lower(std::string text) {
  // The cast is required: std::tolower is undefined for negative values, which the non-ASCII bytes
  // of a name give where char is signed.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Text equality as the engine compares: partial compares only the leading
// characters both texts have.
bool TextMatches(std::string value, std::string key, bool case_insensitive, bool partial) {
  if (case_insensitive) {
    value = Lower(value);
    key = Lower(key);
  }
  if (partial) {
    // The shorter text sets the length, so "Joe" matches "Jo" on two characters, but "J" would
    // match "Jo" as well and an empty text matches anything. The test names have at least two
    // characters, so the two-letter keys used here act as plain prefixes.
    const std::size_t n = std::min(value.size(), key.size());
    return value.compare(0, n, key, 0, n) == 0;
  }
  return value == key;
}

// The index orders of the model, by key.
enum class Order { kStorage, kByID, kByName, kByTeamScore };

struct IndexCase {
  std::string index;
  Order order;
};

// Pairs the name given to the table with the model's order; the empty name selects storage order.
const std::vector<IndexCase> kIndexes = {
    {"", Order::kStorage}, {"ByID", Order::kByID}, {"ByName", Order::kByName},
    {"ByTeamScore", Order::kByTeamScore}};

// The key an index compares, as text; ties in it may come in any order.
std::string KeyOf(const Row& row, Order order) {
  // IDs are unique, so for these two orders equal key sequences mean exactly the same records in
  // the same order.
  switch (order) {
    case Order::kStorage:
    case Order::kByID:
      return std::to_string(row.id);
    case Order::kByName:
      return row.name;
    case Order::kByTeamScore:
      // Team 2 with score 30 gives "2/30", and without a score "2/null". The text serves only to
      // test equality; as text "10" would sort before "9", so ordering is left to KeyLess.
      return std::to_string(row.team) + "/" + (row.score ? std::to_string(*row.score) : "null");
  }
  return {};
}

bool KeyLess(const Row& a, const Row& b, Order order) {
  switch (order) {
    case Order::kStorage:
      // No row precedes another, so the stable sort in Expected leaves the stored order untouched.
      return false;
    case Order::kByID:
      return a.id < b.id;
    case Order::kByName:
      // Plain string comparison would go by bytes and put "Zed" before "ann"; the collation gives
      // the order expected of the name index.
      return platform::CollateUtf8(a.name, b.name, false) < 0;
    case Order::kByTeamScore:
      if (a.team != b.team) return a.team < b.team;
      // Descending, NULL lowest: NULL comes last.
      if (a.score.has_value() != b.score.has_value()) return a.score.has_value();
      // Here both scores are present or both are NULL. Two NULLs compare as equal, which
      // std::stable_sort needs for a valid ordering. Within team 2 the sequence is 30, 10, NULL,
      // and then team 3 follows.
      return a.score.has_value() && *a.score > *b.score;
  }
  return false;
}

// Gives each test its own database file with the same 160 rows in the table and in the model.
// Tests change the index, filter or range on table_ and compare the walk with what Expected
// computes from the model.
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
    // The table finds its database by the name "DB", so the component must be open and the table
    // created before this point.
    table_ = std::make_unique<TestTable>("DB", "Players");
    table_->Open();
    std::mt19937 random(20261214);
    // The mix gives ties, names that differ only in case, shared prefixes, a literal asterisk and
    // a non-ASCII letter, which the filter and Locate cases rely on.
    const std::vector<std::string> names = {"Jo",  "Joe", "jo",  "john", "Jo*", "Ann",
                                            "ann", "ANN", "Bob", "J\xC3\xB6rg", "Zed"};
    for (int id = 1; id <= 160; ++id) {
      // Braces fix the evaluation order, so the name is drawn before the team. Adding, dropping or
      // moving a draw changes the rows that follow.
      Row row{id, names[random() % names.size()], static_cast<int>(random() % 4) + 1, std::nullopt};
      // About one score in twenty stays NULL; the others range from 0 to 100. A NULL row skips the
      // second draw.
      if (random() % 20 != 0) row.score = static_cast<int>(random() % 101);
      rows_.push_back(row);
    }
    // Stored in a shuffled order, so storage order is not ID order.
    std::vector<Row> shuffled = rows_;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    for (const Row& row : shuffled) {
      table_->Append();
      table_->FieldByName("ID")->SetAsInteger(row.id);
      table_->FieldByName("Name")->SetAsString(row.name);
      table_->FieldByName("Team")->SetAsInteger(row.team);
      // A missing score is simply not assigned, which leaves the field NULL in the appended
      // record.
      if (row.score) table_->FieldByName("Score")->SetAsInteger(*row.score);
      table_->Post();
    }
    // Expected uses this order for the empty index name, so it must be the order of the appends
    // above.
    storage_order_ = shuffled;
  }

  Row Current() {
    Row row{table_->FieldByName("ID")->AsInteger(), table_->FieldByName("Name")->AsString(),
            table_->FieldByName("Team")->AsInteger(), std::nullopt};
    // NULL is tested first so that it becomes an empty optional and can't be mistaken for a real
    // score.
    if (!table_->FieldByName("Score")->IsNull()) row.score = table_->FieldByName("Score")->AsInteger();
    return row;
  }
  std::vector<Row> Walk() {
    std::vector<Row> seen;
    // Starts from the first record wherever the table stood, and sees only what the current index,
    // range and filter let through. The table is left at its end.
    for (table_->First(); !table_->Eof(); table_->Next()) seen.push_back(Current());
    return seen;
  }
  // The rows the predicate keeps, in the index order.
  std::vector<Row> Expected(const std::function<bool(const Row&)>& keep, Order order) const {
    std::vector<Row> expected;
    // Only storage order needs the shuffled list. Otherwise rows start by ID, and the stable sort
    // keeps ties in that order; the engine may return ties differently, which ExpectSameWalk
    // allows for.
    for (const Row& row : order == Order::kStorage ? storage_order_ : rows_) {
      if (keep(row)) expected.push_back(row);
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [order](const Row& a, const Row& b) { return KeyLess(a, b, order); });
    return expected;
  }
  // Same rows (by ID) and the same key sequence.
  static void ExpectSameWalk(const std::vector<Row>& seen, const std::vector<Row>& expected,
                             Order order, const std::string& what) {
    std::vector<int> seen_ids, expected_ids;
    std::vector<std::string> seen_keys, expected_keys;
    for (const Row& row : seen) {
      seen_ids.push_back(row.id);
      seen_keys.push_back(KeyOf(row, order));
    }
    for (const Row& row : expected) {
      expected_ids.push_back(row.id);
      expected_keys.push_back(KeyOf(row, order));
    }
    // Keys are compared in sequence and IDs as a sorted set. Two "Ann" rows may therefore swap
    // places, but a missing, repeated or wrong row still fails on the IDs.
    EXPECT_EQ(seen_keys, expected_keys) << what;
    std::sort(seen_ids.begin(), seen_ids.end());
    std::sort(expected_ids.begin(), expected_ids.end());
    EXPECT_EQ(seen_ids, expected_ids) << what;
  }

  // Declared before table_ so that it is destroyed after it: the table closes while its database
  // still exists.
  std::unique_ptr<TQBXDatabase> database_;
  std::unique_ptr<TestTable> table_;
  std::vector<Row> rows_;           // by ID
  std::vector<Row> storage_order_;  // as inserted
};

// The same condition twice: as text and options for the engine, and as a predicate for the model.
struct FilterCase {
  std::string text;
  host::TFilterOptions options;
  std::function<bool(const Row&)> keep;
};

TEST_F(SearchTest, FilterTextDeliversExactlyTheMatchingRowsInEveryIndexOrder) {
  // By default 'Jo*' keeps Jo, Joe and Jo*; with foNoPartialCompare only the literal "Jo*"
  // remains, and ignoring case adds jo and john. A NULL score fails a comparison, yet a team 2 row
  // without a score passes the "or" case. The last text has no space after the closing quote,
  // which must end the string by itself.
  const std::vector<FilterCase> cases = {
      {"", 0, [](const Row&) { return true; }},
      {"Team = 2 or Score > 50", 0, [](const Row& r) { return r.team == 2 || (r.score && *r.score > 50); }},
      {"Score >= 10 and Score <= 20", 0, [](const Row& r) { return r.score && *r.score >= 10 && *r.score <= 20; }},
      {"Name = 'Jo*'", 0, [](const Row& r) { return TextMatches(r.name, "Jo", false, true); }},
      {"Name = 'Jo*'", host::foNoPartialCompare, [](const Row& r) { return r.name == "Jo*"; }},
      {"Name = 'jo*'", host::foCaseInsensitive, [](const Row& r) { return TextMatches(r.name, "jo", true, true); }},
      {"Name = 'ann'", host::foCaseInsensitive, [](const Row& r) { return Lower(r.name) == "ann"; }},
      {"Name = 'Ann'or Name = 'Bob'", 0, [](const Row& r) { return r.name == "Ann" || r.name == "Bob"; }},
  };
  for (const FilterCase& c : cases) {
    // Switched off first so that the new text never runs with the previous case's options.
    table_->SetFiltered(false);
    table_->SetFilter(c.text);
    table_->SetFilterOptions(c.options);
    table_->SetFiltered(true);
    for (const IndexCase& index : kIndexes) {
      // The filter stays on across the index change, so every order is checked without setting it
      // again.
      table_->UseIndex(index.index);
      const std::vector<Row> expected = Expected(c.keep, index.order);
      ExpectSameWalk(Walk(), expected, index.order, c.text + " on " + index.index);
      EXPECT_EQ(table_->RecordCount(), static_cast<int>(expected.size())) << c.text;
    }
  }
  table_->SetFiltered(false);
  // The last filter text is still set; turning Filtered off alone must bring the full count back.
  EXPECT_EQ(table_->RecordCount(), static_cast<int>(rows_.size()));
}

TEST_F(SearchTest, RecordHandlerFiltersBesideTheTextAndTakesEffectAtOnce) {
  table_->SetFilter("Team = 1");
  table_->SetFiltered(true);
  // Installed while the filter is already on, and Filtered is not toggled afterwards, so the
  // assignment itself has to apply the handler.
  table_->SetOnFilterRecord([](host::TDataSet& dataset, bool& accept) {
    host::TField* score = dataset.FieldByName("Score");
    accept = !score->IsNull() && score->AsInteger() % 2 == 0;
  });
  table_->UseIndex("ByID");
  // A row needs both the text and the handler to accept it.
  const auto keep = [](const Row& r) { return r.team == 1 && r.score && *r.score % 2 == 0; };
  ExpectSameWalk(Walk(), Expected(keep, Order::kByID), Order::kByID, "handler and text");
  EXPECT_EQ(table_->RecordCount(), static_cast<int>(Expected(keep, Order::kByID).size()));
  table_->SetOnFilterRecord(nullptr);
  ExpectSameWalk(Walk(), Expected([](const Row& r) { return r.team == 1; }, Order::kByID), Order::kByID,
                 "text alone");
}

// A failing record handler fails the read; it never lets records through.
TEST_F(SearchTest, RecordHandlerExceptionReachesTheCaller) {
  table_->SetOnFilterRecord([](host::TDataSet& dataset, bool&) {
    if (dataset.FieldByName("ID")->AsInteger() == 77) throw std::runtime_error("handler failed");
  });
  // The error comes out of the call that turns the filter on, and the dataset must still be in
  // browse state afterwards.
  EXPECT_THROW(table_->SetFiltered(true), std::runtime_error);
  EXPECT_EQ(table_->State(), host::dsBrowse);
  table_->SetOnFilterRecord([](host::TDataSet& dataset, bool& accept) {
    accept = dataset.FieldByName("ID")->AsInteger() <= 3;
  });
  // Filtered is not set again. That only IDs 1 to 3 come back shows the filter stayed on despite
  // the error.
  table_->UseIndex("ByID");
  table_->First();
  std::vector<int> ids;
  for (const Row& row : Walk()) ids.push_back(row.id);
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3}));
}

// Field names are separated by semicolons, with one value for each in the same order.
struct LocateCase {
  std::string fields;
  std::vector<host::Variant> values;
  host::TLocateOptions options;
  std::function<bool(const Row&)> match;
};

TEST_F(SearchTest, LocateFindsTheFirstMatchInIndexOrderOrStaysPut) {
  // "Jo" as a partial key matches Jo, Joe and Jo*, and "aN" with both options matches Ann, ann and
  // ANN. An empty score never equals 30, so NULL rows fail the two-field case.
  const std::vector<LocateCase> cases = {
      {"Name", {host::Variant("Joe")}, 0, [](const Row& r) { return r.name == "Joe"; }},
      {"Name", {host::Variant("JOE")}, 0, [](const Row&) { return false; }},
      {"Name", {host::Variant("JOE")}, host::loCaseInsensitive, [](const Row& r) { return Lower(r.name) == "joe"; }},
      {"Name", {host::Variant("Jo")}, host::loPartialKey,
       [](const Row& r) { return TextMatches(r.name, "Jo", false, true); }},
      {"Name", {host::Variant("aN")}, host::loCaseInsensitive | host::loPartialKey,
       [](const Row& r) { return TextMatches(r.name, "aN", true, true); }},
      {"Team;Score", {host::Variant(2), host::Variant(30)}, 0,
       [](const Row& r) { return r.team == 2 && r.score == 30; }},
      {"Name", {host::Variant("Nobody")}, 0, [](const Row&) { return false; }},
  };
  for (const std::string& index : {std::string("ByID"), std::string("ByTeamScore")}) {
    table_->UseIndex(index);
    const Order order = index == "ByID" ? Order::kByID : Order::kByTeamScore;
    for (const LocateCase& c : cases) {
      // Starting at the end means a match is found only if the search begins at the first record,
      // and it gives a failed search a known place to stay.
      table_->Last();
      const int before = table_->FieldByName("ID")->AsInteger();
      const std::vector<Row> matches = Expected(c.match, order);
      const bool found = table_->Locate(c.fields, c.values, c.options);
      // Must stop the test on a mismatch, because front() below is undefined when the model has no
      // match.
      ASSERT_EQ(found, !matches.empty()) << c.fields << " on " << index;
      if (found) {
        EXPECT_EQ(KeyOf(Current(), order), KeyOf(matches.front(), order)) << c.fields << " on " << index;
        // Needed beside the key check: under ByTeamScore a Joe and a Bob can share the key "3/50",
        // and only one of them matches the name.
        EXPECT_TRUE(c.match(Current())) << c.fields << " found " << Current().id;
      } else {
        EXPECT_EQ(table_->FieldByName("ID")->AsInteger(), before) << "not found leaves the record";
      }
    }
  }
}

TEST_F(SearchTest, LookupAnswersWithoutMoving) {
  table_->UseIndex("ByID");
  // IDs run from 1 without gaps, so record 5 in ByID order has ID 5, the value checked at the end.
  table_->SetRecNo(5);
  // IDs 1, 42 and 160: both ends of the table and one between.
  for (const Row& row : {rows_[0], rows_[41], rows_[159]}) {
    EXPECT_EQ(table_->Lookup("ID", {host::Variant(row.id)}, "Name"), host::Variant(row.name));
  }
  EXPECT_TRUE(table_->Lookup("ID", {host::Variant(9999)}, "Name").IsNull());
  EXPECT_EQ(table_->FieldByName("ID")->AsInteger(), 5);
}

TEST_F(SearchTest, FindOperationsWalkTheFilterTextOfAnUnfilteredTable) {
  table_->UseIndex("ByID");
  // Filtered stays off; the find operations have to apply the text by themselves.
  table_->SetFilter("Team = 3 and Score < 60");
  const std::vector<Row> expected =
      Expected([](const Row& r) { return r.team == 3 && r.score && *r.score < 60; }, Order::kByID);
  // With no expected rows, both walks could find nothing and still pass.
  ASSERT_FALSE(expected.empty());
  std::vector<Row> forward;
  for (bool found = table_->FindFirst(); found; found = table_->FindNext()) forward.push_back(Current());
  ExpectSameWalk(forward, expected, Order::kByID, "FindFirst / FindNext");
  std::vector<Row> backward;
  for (bool found = table_->FindLast(); found; found = table_->FindPrior()) backward.push_back(Current());
  // ByID has no ties, so the reversed walk must equal the forward one record for record.
  std::reverse(backward.begin(), backward.end());
  ExpectSameWalk(backward, expected, Order::kByID, "FindLast / FindPrior");
  EXPECT_EQ(table_->RecordCount(), static_cast<int>(rows_.size())) << "the table is unfiltered again";
  ASSERT_TRUE(table_->FindFirst());
  table_->Refresh();
  EXPECT_EQ(table_->FieldByName("ID")->AsInteger(), expected.front().id) << "Refresh stays on the found record";
}

TEST_F(SearchTest, RangeKeepsKeysBetweenItsBoundsUntilTheIndexChanges) {
  table_->UseIndex("ByTeamScore");
  // The bounds apply to Team, the first column of the current index, so the index has to be chosen
  // first. Teams run from 1 to 4, so rows drop out on both sides.
  table_->UseRange(host::Variant(2), host::Variant(3));
  const auto in_range = [](const Row& r) { return r.team >= 2 && r.team <= 3; };
  ExpectSameWalk(Walk(), Expected(in_range, Order::kByTeamScore), Order::kByTeamScore, "range");
  EXPECT_EQ(table_->RecordCount(), static_cast<int>(Expected(in_range, Order::kByTeamScore).size()));

  table_->SetFilter("Score > 50");
  table_->SetFiltered(true);
  const auto both = [&](const Row& r) { return in_range(r) && r.score && *r.score > 50; };
  ExpectSameWalk(Walk(), Expected(both, Order::kByTeamScore), Order::kByTeamScore, "range and filter");
  table_->SetFiltered(false);

  // An unknown index is refused with the range and order still in force.
  ExpectRaises(10325, [&] { table_->SwitchToIndex("NoSuchIndex"); });
  // Team and Score: the two-column index is still the current one.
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
  // The value doesn't change, but the call must still leave record 10. With no filter text all
  // rows remain, so the first is ID 1.
  table_->SetFiltered(true);
  EXPECT_EQ(table_->FieldByName("ID")->AsInteger(), 1);
}

TEST_F(SearchTest, BadFilterTextRaisesAndKeepsThePreviousFilter) {
  table_->SetFilter("Team = 4");
  table_->SetFiltered(true);
  const int team_four = table_->RecordCount();
  // Any error code will do; the point is that the bad text doesn't replace the working filter, as
  // the unchanged count shows.
  EXPECT_NE(testing_support::RaisedCode([&] { table_->SetFilter("Team = = 4"); }), 0);
  EXPECT_EQ(table_->RecordCount(), team_four);
}

}  // namespace
}  // namespace qbx::dataset_testing
