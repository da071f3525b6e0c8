// The table search: merge rules of index conditions, the bound order of a
// driving pair, and the search against brute force over random tables with
// NULLs and several indexes (ascending, descending, multi-column,
// case-insensitive, unique) for random AND filters and ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/record_bitmap.h"
#include "engine/core/expressions/expression.h"
#include "engine/core/tables/search/table_search_merge.h"
#include "tests/engine/support/raised_error.h"
#include "tests/engine/support/search_brute_force.h"

namespace qbx::search_testing {
namespace {

using O = TQBXMergeOutcome;
using testing_support::RaisedCode;

// The merge table's rows are written with the kinds' values 1 to 5.
SearchCondition Kind(std::uint8_t value) { return static_cast<SearchCondition>(value); }

struct MergeCase {
  std::uint8_t p;
  std::uint8_t q;
  int c;
  std::int32_t p_count;
  std::int32_t q_count;
  O expected;
};

TEST(MergeOutcomeTest, CombinesTwoConditionsOnOneIndex) {
  const MergeCase cases[] = {
      {1, 1, 0, 1, 1, O::kKeepP},        {1, 1, 0, 1, 2, O::kKeepQ},
      {1, 1, -1, 1, 1, O::kEmpty},       {1, 1, 1, 2, 1, O::kEmpty},
      {1, 2, -1, 1, 1, O::kKeepP},       {1, 2, 0, 1, 1, O::kEmpty},
      {1, 4, 0, 2, 1, O::kKeepP},        {1, 4, 0, 1, 2, O::kSeparate},
      {1, 5, 1, 1, 1, O::kKeepP},        {2, 2, 0, 2, 1, O::kKeepQ},
      {2, 3, 1, 1, 1, O::kSeparate},     {2, 5, 0, 1, 2, O::kEmpty},
      {2, 5, 0, 2, 1, O::kSeparate},     {3, 4, 0, 1, 1, O::kEmpty},
      {4, 3, 0, 2, 1, O::kEmpty},        {4, 3, 0, 1, 2, O::kSeparate},
      {4, 4, 0, 1, 2, O::kKeepQ},        {4, 5, 0, 1, 1, O::kKeepPAsEqual},
      {4, 5, 0, 1, 2, O::kSeparate},     {5, 4, 0, 2, 2, O::kKeepPAsEqual},
      {5, 1, 0, 1, 2, O::kKeepQ},        {5, 1, 0, 2, 1, O::kSeparate},
      {5, 2, 0, 2, 1, O::kEmpty},        {5, 5, -1, 1, 1, O::kKeepQ},
      {3, 3, 0, 1, 2, O::kKeepP},        {2, 4, 0, 2, 1, O::kKeepP},
  };
  for (const MergeCase& m : cases) {
    EXPECT_EQ(MergeOutcome(Kind(m.p), Kind(m.q), m.c, m.p_count, m.q_count), m.expected)
        << int(m.p) << " with " << int(m.q) << " c=" << m.c << " counts " << m.p_count << "/"
        << m.q_count;
  }
}

// Index (A, B): A = 5 and (A, B) > (5, 3) both hold for (5, 4).
TEST(MergeOutcomeTest, EqualityBesideStrictBoundOverMoreKeyFieldsKeepsBoth) {
  for (const SearchCondition strict : {SearchCondition::kLess, SearchCondition::kGreater}) {
    EXPECT_EQ(MergeOutcome(SearchCondition::kEqual, strict, 0, 1, 2), O::kSeparate);
    EXPECT_EQ(MergeOutcome(strict, SearchCondition::kEqual, 0, 2, 1), O::kSeparate);
    EXPECT_EQ(MergeOutcome(SearchCondition::kEqual, strict, 0, 2, 1), O::kEmpty);
    EXPECT_EQ(MergeOutcome(strict, SearchCondition::kEqual, 0, 1, 2), O::kEmpty);
  }
}

TEST(ScanBoundPairTest, LowerBoundComesFromTheDirections) {
  struct Case {
    int first, second;
    bool pair, first_lower;
  };
  const Case cases[] = {{-1, 1, true, true}, {1, -1, true, false}, {0, 1, true, true},
                        {0, -1, true, false}, {-1, 0, true, true}, {1, 0, true, false},
                        {1, 1, false, false}, {-1, -1, false, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsScanBoundPair(c.first, c.second), c.pair) << c.first << "," << c.second;
    if (c.pair) {
      EXPECT_EQ(FirstIsLowerBound(c.first, c.second), c.first_lower) << c.first << "," << c.second;
    }
  }
}

// The search tests' table (search_brute_force.h), read straight through
// the table object.
class TableSearchTest : public SearchBruteForceTest {
 protected:
  void UseIndex(const std::string& name) { SearchBruteForceTest::UseIndex(path_, name); }
  void SetFilter(const std::string& text, bool case_insensitive) {
    path_.SetFilter(text, case_insensitive);
  }
  std::vector<std::int32_t> Walk() { return SearchBruteForceTest::Walk(path_); }
  std::vector<std::int32_t> Expected(TQBXExpression* expression) {
    return SearchBruteForceTest::Expected(*cursor_, expression);
  }

  TableSearchPath path_{*table_, *cursor_};
};
TEST_F(TableSearchTest, EmptyTableFindsNothingAndReadsAnswerEof) {
  TQBXExpression expression;
  expression.ParseFilter(cursor_.get(), "A = 1", false, false);
  TQBXRecordID found;
  EXPECT_FALSE(table_->Search(*cursor_, {.expression = &expression, .out_position = &found}));
  SetFilter("A > 0", false);
  EXPECT_EQ(table_->GetRecord(*cursor_, kGetNext), kGetRecordEOF);
  EXPECT_EQ(table_->Records().reads, 0);
}

TEST_F(TableSearchTest, ImpossibleCombinationsReadNoRecord) {
  for (std::int32_t n = 0; n < 20; ++n) Insert(n % 4, n, n, "ab");
  UseIndex("IA");
  for (const char* filter : {"A = 1 AND A = 2", "A > 2 AND A < 1", "S = 'abcdefghij'"}) {
    SetFilter(filter, false);
    table_->Records().reads = 0;
    table_->BuildRecordSet(*cursor_);
    EXPECT_EQ(cursor_->RecordSet->GetCount(), 0) << filter;
    EXPECT_EQ(table_->Records().reads, 0) << filter;
  }
}

TEST_F(TableSearchTest, GotoKeyWithoutIndexRaises10388) {
  Insert(1, 1, 1, "a");
  QBXMemPtr key = cursor_->AllocKeyBuffer();
  cursor_->InitKeyBuffer(key.get());
  cursor_->GotoKeyBuffer = key.get();
  cursor_->GotoKeyFieldCount = 1;
  EXPECT_EQ(RaisedCode([&] { table_->GotoKey(*cursor_, SearchCondition::kEqual); }), 10388);
}

TEST_F(TableSearchTest, EqualityBesideLongerStrictRangeKeepsItsRecords) {
  for (std::int32_t b = 0; b < 6; ++b) Insert(5, b, b, "a");
  Insert(4, 9, 10, "a");
  UseIndex("IAB");
  QBXMemPtr start = cursor_->AllocKeyBuffer();
  SetValues(start.get(), 5, 3, kNull, "");
  cursor_->RangeStartKey = start.get();
  cursor_->RangeStartFieldCount = 2;
  cursor_->RangeStartExclusive = true;
  SetFilter("A = 5", false);
  EXPECT_EQ(Walk(), Expected(nullptr));
  EXPECT_EQ(Walk().size(), 2u);
}

TEST_F(TableSearchTest, UpdateOutOfFilterMovesToNextAndDropsPosition) {
  std::vector<TQBXRecordID> ids;
  for (std::int32_t n = 0; n < 4; ++n) ids.push_back(Insert(1, n, n, "a"));
  SetFilter("A < 3", false);
  cursor_->AtBOF = true;
  ASSERT_EQ(table_->GetRecord(*cursor_, kGetNext), kGetRecordOk);
  ASSERT_EQ(table_->GetRecord(*cursor_, kGetNext), kGetRecordOk);
  ASSERT_EQ(cursor_->RecordID, ids[1]);
  cursor_->SetInt("A", 7);
  table_->Records().UpdateRecord(0, ids[1], cursor_->RecordBuffer);
  ++table_->version;
  table_->RepositionAfterUpdate(*cursor_);
  EXPECT_EQ(cursor_->RecordID, ids[2]);
  EXPECT_EQ(cursor_->RecordSet->GetRecNo(ids[1]), 0);
  EXPECT_EQ(Walk(), Expected(nullptr));
}

TEST_F(TableSearchTest, InsertOutsideFilterLeavesCursorOnItsRecord) {
  std::vector<TQBXRecordID> ids;
  for (std::int32_t n = 0; n < 3; ++n) ids.push_back(Insert(1, n, n, "a"));
  SetFilter("A < 3", false);
  cursor_->AtBOF = true;
  ASSERT_EQ(table_->GetRecord(*cursor_, kGetNext), kGetRecordOk);
  const TQBXCursorPositionPtr saved = cursor_->SavePosition();
  cursor_->SetInt("A", 9);
  cursor_->RecordID = Insert(9, 9, 9, "a");
  table_->RepositionAfterInsert(*cursor_, *saved);
  EXPECT_EQ(cursor_->RecordID, ids[0]);
  EXPECT_EQ(cursor_->RecordSet->GetCount(), 3);
}

TEST_F(TableSearchTest, InsertIntoIndexedFilterTakesItsPlaceInKeyOrder) {
  for (std::int32_t a : {1, 4, 6}) Insert(a, 0, a, "a");
  UseIndex("IA");
  SetFilter("A < 9", false);
  cursor_->AtBOF = true;
  ASSERT_EQ(table_->GetRecord(*cursor_, kGetNext), kGetRecordOk);
  const TQBXCursorPositionPtr saved = cursor_->SavePosition();
  cursor_->SetInt("A", 5);
  cursor_->SetInt("C", 5);
  cursor_->RecordID = Insert(5, 0, 5, "a");
  table_->RepositionAfterInsert(*cursor_, *saved);
  EXPECT_EQ(Walk(), Expected(nullptr));
}

// Filters at the edges the index conditions are built from: bounds empty,
// inverted and equal, NULL rows below every bound, constants beyond the
// field's type or not integers, OR and NOT, comparisons no index serves, and
// texts with and without regard to case. Each filter is walked through every
// cursor order, one after the other on the same cursor, and must read the
// rows naive evaluation finds.
TEST_F(TableSearchTest, EdgeFiltersMatchBruteForce) {
  const std::int32_t ints[] = {INT32_MIN + 1, -5, -1, 0, 1, 2, 3, 100, INT32_MAX, kNull};
  const char* texts[] = {"", "a", "B", "b", "bb", "c"};
  std::int32_t c = 0;
  for (const std::int32_t a : ints) {
    for (std::size_t t = 0; t < 3; ++t) {
      const std::int32_t b = ints[(c * 7 + 3) % std::size(ints)];
      Insert(a, b, c, texts[(static_cast<std::size_t>(c) + t) % std::size(texts)]);
      ++c;
    }
  }
  const char* filters[] = {
      "A >= 1 AND A < 3",          "A >= 3 AND A < 1",
      "A > 1 AND A < 2",           "A >= 1 AND A <= 1",
      "A = 0",                     "A < 2",
      "A <= -1",                   "A <> 1",
      "A >= -2147483647",          "A <= 2147483647",
      "A > 2147483647",            "A < -2147483648",
      "A >= 4294967296",           "A > -4294967296 AND A < 4294967296",
      "A >= 1.5 AND A < 100",      "A = 1.0",
      "A = 1.5",                   "2 > A AND 0 <= A",
      "A > 2147483646 OR A < -5",  "NOT (A >= 1 AND A < 3)",
      "A >= 1 AND NOT A = 2",      "A + 0 >= 1 AND A < 3",
      "A >= 0 AND B < 3",          "B >= 1 AND B < 100",
      "B > 2 AND B < 1",           "C >= 4 AND C < 9",
      "S >= 'b' AND S < 'c'",      "S = 'B'",
      "S > 'a'",                   "S < 'b' AND A >= 0",
      "S >= 'b' AND S < 'b'",      "S = 'abcdefgh'",
      "A = 1 OR A = 3",            "A = 2 OR A = 2",
      "A = 100 OR (A = -5 OR A = 0)", "3 = A OR A = 1",
      "A = 1 OR A = 1.5",          "A = 1 OR A = 4294967296",
      "A = 1 OR B = 1",            "A = 1 OR A > 50",
      "S = 'b' OR S = 'B' OR S = 'c'", "S = 'a' OR S = 'abcdefgh'",
      "S = '' OR S = 'bb'",        "(A = 1 OR A = 2) AND B < 3",
  };
  for (const char* index : {"", "IA", "IB", "IAC", "IS", "IC"}) {
    UseIndex(index);
    for (const char* filter : filters) {
      for (const bool case_insensitive : {false, true}) {
        SetFilter(filter, case_insensitive);
        EXPECT_EQ(Walk(), Expected(nullptr))
            << filter << " on index '" << index << "'" << (case_insensitive ? ", any case" : "");
      }
    }
  }
}

// An OR of equalities that an index serves is answered from one key range
// per equality: building its record set reads the members and nothing else,
// in whichever order the cursor walks. A text equality the index's case rule
// does not serve leaves the OR to a scan of every record.
TEST_F(TableSearchTest, OrOfIndexedEqualitiesReadsOnlyItsMembers) {
  constexpr std::int64_t kRows = 200;
  constexpr std::int64_t kEveryRow = -1;
  for (std::int32_t n = 0; n < kRows; ++n) Insert(n % 50, n, n, n % 3 == 0 ? "b" : "a");
  struct Case {
    const char* filter;
    bool case_insensitive;
    std::int64_t reads;  // kEveryRow: a scan of the table
  };
  const Case cases[] = {
      {"A = 3 OR A = 7 OR A = 49", false, 12},
      {"A = 3 OR A = 3", false, 4},
      {"A = 3 OR A = 77", false, 4},
      {"(A = 3 OR A = 7) OR A = 8", false, 12},
      {"S = 'B' OR S = 'zz'", true, 67},
      {"A = 3 OR B = 7", false, kEveryRow},
      {"S = 'b' OR S = 'zz'", false, kEveryRow},
  };
  for (const char* index : {"", "IA", "IC"}) {
    UseIndex(index);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.filter) + " on index '" + index + "'");
      SetFilter(c.filter, c.case_insensitive);
      table_->Records().reads = 0;
      table_->BuildRecordSet(*cursor_);
      if (c.reads == kEveryRow) {
        EXPECT_GE(table_->Records().reads, kRows);
      } else {
        EXPECT_EQ(table_->Records().reads, c.reads);
      }
      EXPECT_EQ(Walk(), Expected(nullptr));
    }
  }
}

// Random tables, filters, ranges and cursor indexes: the record set, Locate,
// GotoKey and a stop-at-first search agree with naive evaluation.
TEST_F(TableSearchTest, MatchesBruteForceOnRandomTables) { RunRandomRounds(path_); }

}  // namespace
}  // namespace qbx::search_testing
