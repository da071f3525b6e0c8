// The table search: merge rules of index conditions, the bound order of a
// driving pair, and the search against brute force over random tables with
// NULLs and several indexes (ascending, descending, multi-column,
// case-insensitive, unique) for random AND filters and ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/record_bitmap.h"
#include "engine/core/expressions/expression.h"
#include "engine/core/tables/table_search_merge.h"
#include "tests/engine/support/expr_tree_text.h"
#include "tests/engine/support/raised_error.h"
#include "tests/engine/support/table_search_test_support.h"

namespace qbx::search_testing {
namespace {

using O = TQBXMergeOutcome;
using testing_support::AttachedCursor;
using testing_support::RaisedCode;
using testing_support::TestDatabase;
using testing_support::TestSession;
using testing_support::TreeText;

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
    EXPECT_EQ(MergeOutcome(m.p, m.q, m.c, m.p_count, m.q_count), m.expected)
        << int(m.p) << " with " << int(m.q) << " c=" << m.c << " counts " << m.p_count << "/"
        << m.q_count;
  }
}

// Index (A, B): A = 5 and (A, B) > (5, 3) both hold for (5, 4).
TEST(MergeOutcomeTest, EqualityBesideStrictBoundOverMoreKeyFieldsKeepsBoth) {
  for (const std::uint8_t strict : {2, 3}) {
    EXPECT_EQ(MergeOutcome(1, strict, 0, 1, 2), O::kSeparate);
    EXPECT_EQ(MergeOutcome(strict, 1, 0, 2, 1), O::kSeparate);
    EXPECT_EQ(MergeOutcome(1, strict, 0, 2, 1), O::kEmpty);
    EXPECT_EQ(MergeOutcome(strict, 1, 0, 1, 2), O::kEmpty);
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

// A table A, B, C (integers), S (text) with indexes IAB (A, B), IA (A),
// IB (B desc), IAC (A, C desc), IS (S case-insensitive) and IC (C unique).
class TableSearchTest : public ::testing::Test {
 protected:
  TableSearchTest() : table_(std::make_unique<SearchTable>(&database_)) {
    auto fields = testing_support::MakeFieldDefs(
        {{"A", kAdvInteger}, {"B", kAdvInteger}, {"C", kAdvInteger}, {"S", kAdvVarchar, 6}});
    table_->SetFieldDefs(*fields);
    table_->CreateRecordManager(0);
    TQBXIndexDefs indexes;
    // Comparisons of A go to the first index led by A: IAB.
    AddIndexDef(indexes, "IAB", {{"A"}, {"B"}});
    AddIndexDef(indexes, "IA", {{"A"}});
    AddIndexDef(indexes, "IB", {{"B", true}});
    AddIndexDef(indexes, "IAC", {{"A"}, {"C", true}});
    AddIndexDef(indexes, "IS", {{"S", false, true}});
    AddIndexDef(indexes, "IC", {{"C"}}).Unique = true;
    table_->SetIndexDefs(indexes);
    cursor_ = std::make_unique<AttachedCursor>(*table_, session_);
    cursor_->AddField("A", kAdvInteger);
    cursor_->AddField("B", kAdvInteger);
    cursor_->AddField("C", kAdvInteger);
    cursor_->AddField("S", kAdvVarchar, 6);
    cursor_->Finish();
    cursor_->RecordSet = std::make_shared<TQBXRecordBitmap>(table_.get());
  }
  ~TableSearchTest() override { cursor_.reset(); }

  static TQBXIndexDef& AddIndexDef(TQBXIndexDefs& defs, const std::string& name,
                                   const std::vector<TQBXIndexColumn>& columns) {
    TQBXIndexDef& index = defs.AddIndexDef();
    index.Name = name;
    index.Columns = columns;
    return index;
  }
  std::int32_t IndexID(const std::string& name) {
    return table_->IndexDefs().GetItem(table_->IndexDefs().IndexOfName(name)).ObjectID;
  }
  // Selects the index of that name; none for "".
  void UseIndex(const std::string& name) {
    cursor_->IndexName = name;
    cursor_->IndexObjectID = name.empty() ? -1 : IndexID(name);
  }
  const TQBXIndexDef& IndexDef(std::int32_t id) {
    return *static_cast<const TQBXIndexDef*>(table_->IndexDefs().FindByObjectID(id));
  }

  // Values: ints (INT32_MIN for NULL) and a text ("" for NULL).
  void SetValues(std::uint8_t* buffer, std::int32_t a, std::int32_t b, std::int32_t c,
                 const std::string& s) {
    cursor_->InitRecord(buffer, false);
    const std::pair<const char*, std::int32_t> ints[] = {{"A", a}, {"B", b}, {"C", c}};
    for (const auto& [name, v] : ints) {
      if (v != kNull) cursor_->SetInt(name, v, buffer);
    }
    if (!s.empty()) cursor_->SetText("S", s, buffer);
  }
  TQBXRecordID Insert(std::int32_t a, std::int32_t b, std::int32_t c, const std::string& s) {
    QBXMemPtr buffer = cursor_->AllocRecordBuffer();
    SetValues(buffer.get(), a, b, c, s);
    return table_->Insert(buffer.get());
  }
  void SetFilter(const std::string& text, bool case_insensitive) {
    cursor_->FilterTextExpression = std::make_shared<TQBXExpression>();
    cursor_->FilterTextExpression->ParseFilter(cursor_.get(), text, case_insensitive, false);
    cursor_->RecordSet->SetValid(false);
  }
  // The record set walked with GetRecord from the start.
  std::vector<std::int32_t> Walk() {
    std::vector<std::int32_t> pages;
    cursor_->AtBOF = true;
    cursor_->AtEOF = false;
    while (table_->GetRecord(*cursor_, kGetNext) == kGetRecordOk) {
      pages.push_back(+cursor_->RecordID.PageNo);
      const auto& stored = table_->Records().records.at(+cursor_->RecordID.PageNo).data;
      EXPECT_EQ(0, std::memcmp(stored.data(), cursor_->RecordBuffer, stored.size()));
    }
    return pages;
  }
  // Records meeting expression (may be null) and the cursor's filter and
  // range, by naive evaluation, in the cursor's order.
  std::vector<std::int32_t> Expected(TQBXExpression* expression) {
    std::vector<std::int32_t> pages;
    for (const auto& [page, stored] : table_->Records().records) {
      const std::uint8_t* record = stored.data.data();
      bool ok = true;
      for (TQBXExpression* e : {expression, cursor_->FilterTextExpression.get()}) {
        if (e == nullptr || !ok) continue;
        e->SetRecordBuffer(record);
        ok = e->EvaluateBoolean();
      }
      if (ok && cursor_->HasIndex()) {
        const TQBXIndexDef& index = IndexDef(cursor_->IndexObjectID);
        if (cursor_->RangeStartKey != nullptr) {
          const int c = CompareByIndex(table_->FieldDefs(), index, record, cursor_->RangeStartKey,
                                       cursor_->RangeStartFieldCount);
          ok = cursor_->RangeStartExclusive ? c > 0 : c >= 0;
        }
        if (ok && cursor_->RangeEndKey != nullptr) {
          const int c = CompareByIndex(table_->FieldDefs(), index, record, cursor_->RangeEndKey,
                                       cursor_->RangeEndFieldCount);
          ok = cursor_->RangeEndExclusive ? c < 0 : c <= 0;
        }
      }
      if (ok) pages.push_back(page);
    }
    if (cursor_->HasIndex()) {
      const TQBXIndexDef& index = IndexDef(cursor_->IndexObjectID);
      std::stable_sort(pages.begin(), pages.end(), [&](std::int32_t x, std::int32_t y) {
        return CompareByIndex(table_->FieldDefs(), index, table_->Records().records.at(x).data.data(),
                              table_->Records().records.at(y).data.data(), 0) < 0;
      });
    }
    return pages;
  }

  static constexpr std::int32_t kNull = INT32_MIN;
  TestDatabase database_;
  TestSession session_{1};
  std::unique_ptr<SearchTable> table_;
  std::unique_ptr<AttachedCursor> cursor_;
};

TEST_F(TableSearchTest, EmptyTableFindsNothingAndReadsAnswerEof) {
  TQBXExpression expression;
  expression.ParseFilter(cursor_.get(), "A = 1", false, false);
  TQBXRecordID found;
  EXPECT_FALSE(table_->Search(*cursor_, &expression, false, false, nullptr, &found, true, true, nullptr));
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
  EXPECT_EQ(RaisedCode([&] { table_->GotoKey(*cursor_, 1); }), 10388);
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

// Random tables, filters, ranges and cursor indexes: the record set, Locate,
// GotoKey and a stop-at-first search agree with naive evaluation.
TEST_F(TableSearchTest, MatchesBruteForceOnRandomTables) {
  std::mt19937 random(20261213);
  auto pick = [&](std::int32_t n) { return static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(n)); };
  const std::vector<std::string> texts = {"", "a", "ab", "AB", "Ab", "b", "B", "abc"};
  const std::vector<std::string> ops = {"=", "<", ">", "<=", ">=", "<>"};
  const std::vector<std::string> cursor_indexes = {"", "IA", "IB", "IAC", "IAB", "IS", "IC"};
  auto value = [&](std::int32_t spread) { return pick(8) == 0 ? kNull : pick(spread); };
  auto term = [&]() {
    const std::int32_t field = pick(4);
    const std::string op = ops[static_cast<std::size_t>(pick(6))];
    if (field == 3) return "S " + op + " '" + texts[static_cast<std::size_t>(1 + pick(7))] + "'";
    const std::string name = field == 0 ? "A" : (field == 1 ? "B" : "C");
    return name + " " + op + " " + std::to_string(pick(field == 2 ? 40 : 7) - 1);
  };
  auto filter = [&]() {
    std::string text = term();
    for (std::int32_t n = pick(4); n > 0; --n) text += " AND " + term();
    return text;
  };
  std::int32_t compared = 0;
  for (std::int32_t round = 0; round < 200; ++round) {
    if (round % 30 == 0) {
      table_->Records().EmptyRecords(0);
      std::vector<std::int32_t> cs(40);
      for (std::int32_t n = 0; n < 40; ++n) cs[static_cast<std::size_t>(n)] = n;
      std::shuffle(cs.begin(), cs.end(), random);
      for (std::int32_t n = 0, count = 10 + pick(30); n < count; ++n) {
        Insert(value(6), value(6), cs[static_cast<std::size_t>(n)], texts[static_cast<std::size_t>(pick(8))]);
      }
      ++table_->version;
    }
    table_->estimate_mode = static_cast<EstimateMode>(pick(3));
    UseIndex(cursor_indexes[static_cast<std::size_t>(pick(7))]);
    cursor_->RangeStartKey = cursor_->RangeEndKey = nullptr;
    QBXMemPtr start = cursor_->AllocKeyBuffer();
    QBXMemPtr end = cursor_->AllocKeyBuffer();
    if (cursor_->HasIndex() && pick(2) == 0) {
      const std::int32_t columns = static_cast<std::int32_t>(IndexDef(cursor_->IndexObjectID).Columns.size());
      for (auto [buffer, is_start] : {std::pair{start.get(), true}, std::pair{end.get(), false}}) {
        if (pick(3) == 0) continue;
        SetValues(buffer, value(6), value(6), pick(40), texts[static_cast<std::size_t>(pick(8))]);
        (is_start ? cursor_->RangeStartKey : cursor_->RangeEndKey) = buffer;
        (is_start ? cursor_->RangeStartFieldCount : cursor_->RangeEndFieldCount) = 1 + pick(columns);
        (is_start ? cursor_->RangeStartExclusive : cursor_->RangeEndExclusive) = pick(2) == 0;
      }
    }
    const bool case_insensitive = pick(2) == 0;
    const std::string text = filter();
    SetFilter(text, case_insensitive);
    cursor_->KeepScanOrder = pick(4) == 0;
    const std::string tree = TreeText(cursor_->FilterTextExpression->Root());
    SCOPED_TRACE("filter " + text + (case_insensitive ? " (ci)" : "") + " index '" +
                 cursor_->IndexName + "' range " + std::to_string(cursor_->RangeStartKey != nullptr) +
                 std::to_string(cursor_->RangeEndKey != nullptr) + " estimate " +
                 std::to_string(static_cast<int>(table_->estimate_mode)));

    std::vector<std::int32_t> actual = Walk();
    // The comparisons come back, possibly in another order.
    std::string after = TreeText(cursor_->FilterTextExpression->Root());
    std::string before = tree;
    std::sort(after.begin(), after.end());
    std::sort(before.begin(), before.end());
    EXPECT_EQ(after, before);
    std::vector<std::int32_t> expected = Expected(nullptr);
    if (cursor_->KeepScanOrder) {
      std::sort(actual.begin(), actual.end());
      std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(actual, expected);
    compared += static_cast<std::int32_t>(expected.size());

    cursor_->KeepScanOrder = false;
    TQBXExpression locate;
    locate.ParseFilter(cursor_.get(), term(), case_insensitive, false);
    const std::vector<std::int32_t> located = Expected(&locate);
    cursor_->AtBOF = true;
    EXPECT_EQ(table_->LocateRecord(*cursor_, &locate), !located.empty());
    if (!located.empty()) {
      EXPECT_EQ(+cursor_->RecordID.PageNo, located.front());
    }
    TQBXRecordID any;
    const bool found = table_->Search(*cursor_, &locate, true, false, nullptr, &any, true, true, nullptr);
    EXPECT_EQ(found, !located.empty());
    if (found) {
      EXPECT_NE(std::find(located.begin(), located.end(), +any.PageNo), located.end());
    }

    if (cursor_->HasIndex()) {
      QBXMemPtr key = cursor_->AllocKeyBuffer();
      SetValues(key.get(), value(6), value(6), pick(40), texts[static_cast<std::size_t>(pick(8))]);
      const std::int32_t columns = static_cast<std::int32_t>(IndexDef(cursor_->IndexObjectID).Columns.size());
      const std::int32_t count = 1 + pick(columns);
      const std::uint8_t type = static_cast<std::uint8_t>(1 + pick(5));
      cursor_->GotoKeyBuffer = key.get();
      cursor_->GotoKeyFieldCount = count;
      std::int32_t first = -1;
      for (const std::int32_t page : Expected(nullptr)) {
        const int c = CompareByIndex(table_->FieldDefs(), IndexDef(cursor_->IndexObjectID),
                                     table_->Records().records.at(page).data.data(), key.get(), count);
        const bool meets = type == 1 ? c == 0 : type == 2 ? c < 0 : type == 3 ? c > 0 : type == 4 ? c <= 0 : c >= 0;
        if (meets) {
          first = page;
          break;
        }
      }
      const TQBXRecordID before = cursor_->RecordID;
      const bool went = table_->GotoKey(*cursor_, type);
      EXPECT_EQ(went, first != -1) << "GotoKey type " << int(type) << " count " << count;
      EXPECT_EQ(+cursor_->RecordID.PageNo, went ? first : before.PageNo);
      cursor_->GotoKeyBuffer = nullptr;
      cursor_->GotoKeyFieldCount = 0;
    }
    cursor_->RangeStartKey = cursor_->RangeEndKey = nullptr;
  }
  EXPECT_GT(compared, 300);
}

}  // namespace
}  // namespace qbx::search_testing
