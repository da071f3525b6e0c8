// The join operator against the brute-force model: every kind of join over
// random small tables with NULLs, with and without an index on either side,
// with conditions pushed onto the inner side, the rest of an ON condition
// as the join test, and WHERE conditions over outer joins.
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/expressions/expression.h"
#include "engine/sql/operators/join_operator.h"
#include "tests/engine/sql/operators/operator_test_support.h"
#include "tests/engine/sql/operators/relational_model.h"

namespace qbx::operator_testing {
namespace {

using operator_model::JoinKind;
using operator_model::SortedText;

constexpr std::size_t kWidth = 3;  // A, B, C
constexpr std::size_t kA = 0;
constexpr std::size_t kC = 2;

const JoinKind kKinds[] = {JoinKind::kCross, JoinKind::kInner, JoinKind::kLeft, JoinKind::kRight,
                           JoinKind::kFull};

const char* KindName(JoinKind kind) {
  static const char* const kNames[] = {"cross", "inner", "left", "right", "full"};
  return kNames[static_cast<int>(kind)];
}

// How the inner side is searched: its rows held in memory, or the inner
// table filtered for each outer key.
enum class InnerSearch { kInMemory, kFiltered };
const InnerSearch kSearches[] = {InnerSearch::kInMemory, InnerSearch::kFiltered};
const char* SearchName(InnerSearch search) {
  return search == InnerSearch::kInMemory ? " in memory" : " filtered";
}

// Where the tables have an index on their join column A.
enum class Indexed { kNone, kLeft, kRight, kBoth };

class JoinOperatorTest : public OperatorTest {
 protected:
  // L and R with an index on A where asked.
  void CreateInputs(const std::vector<ModelRow>& left, const std::vector<ModelRow>& right,
                    Indexed indexed) {
    const bool left_index = indexed == Indexed::kLeft || indexed == Indexed::kBoth;
    const bool right_index = indexed == Indexed::kRight || indexed == Indexed::kBoth;
    CreateTable("L", left, left_index ? "A" : "");
    CreateTable("R", right, right_index ? "A" : "");
  }

  static void DropTable(const std::string& name) {
    TQBXTable table;
    table.SetDatabaseName("DB");
    table.SetTableName(name);
    table.DeleteTable(false);
  }
  void DropInputs() {
    DropTable("L");
    DropTable("R");
  }

  // L joined to R on L.A = R.A (no columns for a cross join).
  static std::unique_ptr<TQBXAOJoin> JoinOnA(JoinKind kind, std::unique_ptr<TQBXAOBase> left,
                                             std::unique_ptr<TQBXAOBase> right,
                                             InnerSearch search = InnerSearch::kInMemory) {
    TQBXFields left_columns;
    TQBXFields right_columns;
    left_columns.Add({"L", "A"});
    right_columns.Add({"R", "A"});
    const bool cross = kind == JoinKind::kCross;
    auto join = std::make_unique<TQBXAOJoin>(std::move(left), std::move(right),
                                             static_cast<TQBXJoinKind>(kind), false,
                                             cross ? nullptr : &left_columns,
                                             cross ? nullptr : &right_columns);
    if (search == InnerSearch::kFiltered) join->InnerRowsInMemoryLimit = -1;
    return join;
  }

  // L and R (made of left and right) joined on the pairs L.c = R.c of
  // columns by every kind that pairs columns, the inner side held or
  // filtered, as the model joins them on column model_key and extra.
  static void ExpectPairedJoinsMatchTheModel(
      const std::vector<ModelRow>& left, const std::vector<ModelRow>& right,
      const std::vector<const char*>& columns, std::size_t model_key,
      const std::function<bool(const ModelRow&, const ModelRow&)>& extra = nullptr) {
    TQBXFields left_columns;
    TQBXFields right_columns;
    for (const char* column : columns) {
      left_columns.Add({"L", column});
      right_columns.Add({"R", column});
    }
    for (const JoinKind kind : {JoinKind::kInner, JoinKind::kLeft, JoinKind::kRight, JoinKind::kFull}) {
      for (const InnerSearch search : kSearches) {
        SCOPED_TRACE(std::string(KindName(kind)) + SearchName(search));
        auto join = std::make_unique<TQBXAOJoin>(Scan("L"), Scan("R"), static_cast<TQBXJoinKind>(kind),
                                                 false, &left_columns, &right_columns);
        if (search == InnerSearch::kFiltered) join->InnerRowsInMemoryLimit = -1;
        EXPECT_EQ(RunAll(*join), SortedText(operator_model::Join(kind, left, kWidth, right, kWidth,
                                                                 model_key, model_key, extra)));
      }
    }
  }
  // Joined on L.B = R.B.
  static void ExpectTextJoinsMatchTheModel(const std::vector<ModelRow>& left,
                                           const std::vector<ModelRow>& right) {
    ExpectPairedJoinsMatchTheModel(left, right, {"B"}, 1);
  }

  // Every column selected, prepared as a statement's root.
  static TextRows RunAll(TQBXAOBase& root) {
    std::vector<TQBXSelectListItem> all;
    root.SetSelectList(all, -1, false);
    Run(root);
    return operator_model::Sorted(Rows(root));
  }
};

TEST_F(JoinOperatorTest, EveryKindMatchesTheModelWithAndWithoutIndexes) {
  std::mt19937 random(11);
  for (int round = 0; round < 6; ++round) {
    // Empty inputs now and then: a join of nothing is a path of its own.
    const std::vector<ModelRow> left = RandomRows(random, round == 1 ? 0 : 3 + round * 3);
    const std::vector<ModelRow> right = RandomRows(random, round == 2 ? 0 : 2 + round * 4);
    for (const Indexed indexed : {Indexed::kNone, Indexed::kLeft, Indexed::kRight, Indexed::kBoth}) {
      CreateInputs(left, right, indexed);
      for (const JoinKind kind : kKinds) {
        for (const InnerSearch search : kSearches) {
          SCOPED_TRACE(std::string(KindName(kind)) + SearchName(search) + " round " +
                       std::to_string(round) + " indexes " +
                       std::to_string(static_cast<int>(indexed)));
          auto join = JoinOnA(kind, Scan("L"), Scan("R"), search);
          EXPECT_EQ(RunAll(*join),
                    SortedText(operator_model::Join(kind, left, kWidth, right, kWidth, kA, kA)));
        }
      }
      DropInputs();
    }
  }
}

// Two integer pairs: a key is held under both its values, a NULL in
// either matching only a NULL there.
TEST_F(JoinOperatorTest, TwoIntegerJoinColumnsMatchTheModel) {
  std::mt19937 random(23);
  const std::vector<ModelRow> left = RandomRows(random, 40);
  const std::vector<ModelRow> right = RandomRows(random, 30);
  CreateInputs(left, right, Indexed::kRight);
  ExpectPairedJoinsMatchTheModel(left, right, {"A", "C"}, kA,
                                 [](const ModelRow& l, const ModelRow& r) { return l[kC] == r[kC]; });
}

TEST_F(JoinOperatorTest, TextJoinColumnsMatchTheModel) {
  std::mt19937 random(18);
  const std::vector<ModelRow> left = RandomRows(random, 14);
  const std::vector<ModelRow> right = RandomRows(random, 11);
  CreateTable("L", left, "B");
  CreateTable("R", right);
  ExpectTextJoinsMatchTheModel(left, right);
}

// More spellings than a join compares one by one, some alike in all but
// their last letter or their length, with NULLs: every kind pairs the rows
// the model pairs.
TEST_F(JoinOperatorTest, ManyTextSpellingsPairAsTheModelPairs) {
  static const char* const kSpellings[] = {"abcdefgh", "abcdefgi", "abcdefg", "abcdef", "ab",
                                           "b", "ba", "bab", "c", "d", "e", "f", "g"};
  std::mt19937 random(19);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kSpellings));  // the last: NULL
  auto rows = [&](int count) {
    std::vector<ModelRow> made;
    for (int i = 0; i < count; ++i) {
      const std::size_t n = pick(random);
      made.push_back({Cell::Int(i), n == std::size(kSpellings) ? Cell::Null() : Cell::Text(kSpellings[n]),
                      Cell::Int(i % 3)});
    }
    return made;
  };
  const std::vector<ModelRow> left = rows(40);
  const std::vector<ModelRow> right = rows(60);
  CreateTable("L", left);
  CreateTable("R", right);
  ExpectTextJoinsMatchTheModel(left, right);
}

// Text keys held in memory match as the collation compares them: a text
// spelled in other bytes but equal (an accent composed or combining) finds
// its rows, a case difference does not, and NULL matches NULL.
TEST_F(JoinOperatorTest, TextKeysMatchByCollationWhateverTheirBytes) {
  const std::string composed = "caf\xC3\xA9";    // e with acute, one character
  const std::string combining = "cafe\xCC\x81";  // e, then the combining acute
  auto row = [](int a, const std::optional<std::string>& b) {
    return ModelRow{Cell::Int(a), b ? Cell::Text(*b) : Cell::Null(), Cell::Int(0)};
  };
  CreateTable("L", {row(1, composed), row(2, "Ann"), row(3, std::nullopt), row(4, "ab")});
  CreateTable("R", {row(10, combining), row(11, "ann"), row(12, std::nullopt), row(13, "ab"),
                    row(14, composed), row(15, combining)});
  TQBXFields left_columns;
  TQBXFields right_columns;
  left_columns.Add({"L", "B"});
  right_columns.Add({"R", "B"});
  for (const InnerSearch search : kSearches) {
    SCOPED_TRACE(SearchName(search));
    auto join = std::make_unique<TQBXAOJoin>(Scan("L"), Scan("R"), kJoinInner, false,
                                             &left_columns, &right_columns);
    if (search == InnerSearch::kFiltered) join->InnerRowsInMemoryLimit = -1;
    const TextRows expected = operator_model::Sorted(TextRows{
        {"1", composed, "0", "10", combining, "0"},
        {"1", composed, "0", "14", composed, "0"},
        {"1", composed, "0", "15", combining, "0"},
        {"3", "NULL", "0", "12", "NULL", "0"},
        {"4", "ab", "0", "13", "ab", "0"},
    });
    EXPECT_EQ(RunAll(*join), expected);
  }
}

TEST_F(JoinOperatorTest, TheInnerSideKeepsTheConditionPushedOntoIt) {
  // R.C = 1 filters R before the join; the join's own filter on R must not
  // replace it, and a full join's pass over unmatched R rows must see it too.
  std::mt19937 random(12);
  const std::vector<ModelRow> left = RandomRows(random, 12);
  const std::vector<ModelRow> right = RandomRows(random, 16);
  const std::vector<ModelRow> right_kept =
      operator_model::Where(right, [](const ModelRow& r) { return !r[kC].null && r[kC].number == 1; });
  for (const Indexed indexed : {Indexed::kNone, Indexed::kRight}) {
    CreateInputs(left, right, indexed);
    for (const JoinKind kind : kKinds) {
      for (const InnerSearch search : kSearches) {
        SCOPED_TRACE(std::string(KindName(kind)) + SearchName(search) +
                     (indexed == Indexed::kRight ? " indexed" : ""));
        auto inner = Scan("R");
        inner->SetCondition(Condition("C = 1"));
        auto join = JoinOnA(kind, Scan("L"), std::move(inner), search);
        EXPECT_EQ(RunAll(*join),
                  SortedText(operator_model::Join(kind, left, kWidth, right_kept, kWidth, kA, kA)));
      }
    }
    DropInputs();
  }
}

TEST_F(JoinOperatorTest, TheRestOfAnOnConditionDecidesMatchesNotRows) {
  // ON L.A = R.A AND <rest>: an outer row whose candidates all fail the rest
  // is still produced, padded with NULL.
  struct Case {
    const char* rest;
    std::function<bool(const ModelRow&, const ModelRow&)> holds;
  };
  const std::vector<Case> cases = {
      {"L.C > 1", [](const ModelRow& l, const ModelRow&) { return !l[kC].null && l[kC].number > 1; }},
      {"R.C = 1", [](const ModelRow&, const ModelRow& r) { return !r[kC].null && r[kC].number == 1; }},
      {"L.C < R.C",
       [](const ModelRow& l, const ModelRow& r) {
         return !l[kC].null && !r[kC].null && l[kC].number < r[kC].number;
       }},
      {"L.B = 'bob' OR R.B IS NULL",
       [](const ModelRow& l, const ModelRow& r) {
         return (!l[1].null && l[1].text == "bob") || r[1].null;
       }},
  };
  std::mt19937 random(13);
  const std::vector<ModelRow> left = RandomRows(random, 14);
  const std::vector<ModelRow> right = RandomRows(random, 14);
  for (const Indexed indexed : {Indexed::kNone, Indexed::kBoth}) {
    CreateInputs(left, right, indexed);
    for (const Case& c : cases) {
      for (const JoinKind kind : {JoinKind::kInner, JoinKind::kLeft, JoinKind::kRight, JoinKind::kFull}) {
        for (const InnerSearch search : kSearches) {
          SCOPED_TRACE(std::string(KindName(kind)) + SearchName(search) + " ON ... AND " + c.rest);
          auto join = JoinOnA(kind, Scan("L"), Scan("R"), search);
          auto on = Condition(c.rest);
          join->PlaceOnCondition(*on);
          EXPECT_TRUE(on->IsEmpty());
          EXPECT_EQ(RunAll(*join), SortedText(operator_model::Join(kind, left, kWidth, right,
                                                                   kWidth, kA, kA, c.holds)));
        }
      }
    }
    DropInputs();
  }
}

TEST_F(JoinOperatorTest, AWhereConditionOverAnOuterJoinDropsThePaddedRowsItFails) {
  std::mt19937 random(14);
  const std::vector<ModelRow> left = RandomRows(random, 15);
  const std::vector<ModelRow> right = RandomRows(random, 10);
  CreateInputs(left, right, Indexed::kRight);
  EXPECT_FALSE(TQBXAOJoin::TakesJoinColumnsFromWhere(kJoinLeft));
  EXPECT_FALSE(TQBXAOJoin::TakesJoinColumnsFromWhere(kJoinFull));
  EXPECT_TRUE(TQBXAOJoin::TakesJoinColumnsFromWhere(kJoinInner));
  for (const JoinKind kind : {JoinKind::kLeft, JoinKind::kRight, JoinKind::kFull}) {
    SCOPED_TRACE(KindName(kind));
    auto join = JoinOnA(kind, Scan("L"), Scan("R"));
    // WHERE R.C = 1 AND L.C IS NOT NULL: pushed as deep as the join allows.
    auto where = Condition("R.C = 1 AND L.C IS NOT NULL");
    where->PushDownConditions(join.get(), false);
    EXPECT_TRUE(where->IsEmpty());
    const auto joined = operator_model::Join(kind, left, kWidth, right, kWidth, kA, kA);
    EXPECT_EQ(RunAll(*join), SortedText(operator_model::Where(joined, [](const ModelRow& row) {
                return !row[kWidth + kC].null && row[kWidth + kC].number == 1 && !row[kC].null;
              })));
  }
}

TEST_F(JoinOperatorTest, ConditionsReadColumnsThatAreNotSelected) {
  std::mt19937 random(17);
  const std::vector<ModelRow> left = RandomRows(random, 12);
  const std::vector<ModelRow> right = RandomRows(random, 12);
  CreateInputs(left, right, Indexed::kNone);
  for (const JoinKind kind : {JoinKind::kInner, JoinKind::kLeft}) {
    SCOPED_TRACE(KindName(kind));
    auto join = JoinOnA(kind, Scan("L"), Scan("R"));
    auto on = Condition("L.C < R.C");
    join->PlaceOnCondition(*on);
    auto where = Condition("L.B IS NOT NULL");
    where->PushDownConditions(join.get(), false);
    std::vector<TQBXSelectListItem> items = {Column("A", "", "L"), Column("A", "", "R")};
    join->SetSelectList(items, 1, false);
    Run(*join);
    std::vector<ModelRow> expected;
    for (const ModelRow& row : operator_model::Join(
             kind, operator_model::Where(left, [](const ModelRow& l) { return !l[1].null; }), kWidth,
             right, kWidth, kA, kA, [](const ModelRow& l, const ModelRow& r) {
               return !l[kC].null && !r[kC].null && l[kC].number < r[kC].number;
             })) {
      expected.push_back({row[kA], row[kWidth + kA]});
    }
    EXPECT_EQ(operator_model::Sorted(Rows(*join)), SortedText(expected));
  }
}

// Rows written from the inner rows held in memory (their values lent, the
// outer row's read once) against the same join searching the inner table
// for each outer row, which reads every value through the columns: NULL,
// missing and doubled keys, deleted rows, texts filling their field, an
// outer side that is itself a join's result, and select lists that mix
// the sides, repeat a column or compute over both.
TEST_F(JoinOperatorTest, HeldInnerRowsWriteWhatAFilteredSearchWrites) {
  std::mt19937 random(21);
  std::vector<ModelRow> left = RandomRows(random, 30);
  std::vector<ModelRow> right = RandomRows(random, 24);
  left.push_back({Cell::Int(9), Cell::Text("abcdefgh"), Cell::Int(1)});  // a key R lacks
  right.push_back({Cell::Int(1), Cell::Text("hgfedcba"), Cell::Null()});
  CreateTable("L", left);
  CreateTable("R", right);
  CreateTable("S", RandomRows(random, 6));
  DeleteSomeRows("L");
  DeleteSomeRows("R");
  struct SelectList {
    const char* name;
    std::function<std::vector<TQBXSelectListItem>()> items;  // empty: every column
  };
  const std::vector<SelectList> lists = {
      {"every column", [] { return std::vector<TQBXSelectListItem>{}; }},
      {"mixed sides", [] { return std::vector<TQBXSelectListItem>{Column("B", "", "R"), Column("C", "", "L"),
                                                                  Column("A", "", "R")}; }},
      {"a column twice", [] { return std::vector<TQBXSelectListItem>{Column("B", "", "L"), Column("B", "X", "L"),
                                                                     Column("C", "", "R")}; }},
      {"computed over both",
       [this] { return std::vector<TQBXSelectListItem>{Column("B", "", "R"), Computed("L.C + R.C", "SUM_C")}; }},
  };
  // L (or L joined to S) and R, in both orders so that either is the outer side.
  auto inputs = [&](bool nested, bool swap) {
    std::unique_ptr<TQBXAOBase> first = Scan("L");
    if (nested) {
      TQBXFields left_columns;
      TQBXFields right_columns;
      left_columns.Add({"L", "C"});
      right_columns.Add({"S", "C"});
      first = std::make_unique<TQBXAOJoin>(std::move(first), Scan("S"), kJoinLeft, false, &left_columns,
                                           &right_columns);
    }
    std::unique_ptr<TQBXAOBase> second = Scan("R");
    if (swap) std::swap(first, second);
    return std::make_pair(std::move(first), std::move(second));
  };
  for (const JoinKind kind : kKinds) {
    for (const SelectList& list : lists) {
      for (const bool nested : {false, true}) {
        for (const bool swap : {false, true}) {
          SCOPED_TRACE(std::string(KindName(kind)) + ", " + list.name + (nested ? ", L joined to S" : "") +
                       (swap ? ", R first" : ""));
          TextRows found[2];
          for (const InnerSearch search : kSearches) {
            auto [first, second] = inputs(nested, swap);
            auto join = JoinOnA(kind, std::move(first), std::move(second), search);
            std::vector<TQBXSelectListItem> items = list.items();
            join->SetSelectList(items, static_cast<std::int32_t>(items.size()) - 1, false);
            Run(*join);
            found[search == InnerSearch::kInMemory ? 0 : 1] = operator_model::Sorted(Rows(*join));
          }
          EXPECT_FALSE(found[1].empty());
          EXPECT_EQ(found[0], found[1]);
        }
      }
    }
  }
}

TEST_F(JoinOperatorTest, JoinColumnsAreCheckedAndClashingNamesNumbered) {
  std::mt19937 random(15);
  CreateTable("L", RandomRows(random, 3));
  CreateTable("R", RandomRows(random, 3));
  CreateTable("S", RandomRows(random, 3));
  TQBXFields unqualified;
  unqualified.Add({"", "A"});
  TQBXFields right_a;
  right_a.Add({"R", "A"});
  EXPECT_EQ(RaisedCode([&] {
              TQBXAOJoin join(Scan("L"), Scan("R"), kJoinInner, false, &unqualified, &right_a);
            }),
            10331);
  TQBXFields two;
  two.Add({"L", "A"});
  two.Add({"L", "C"});
  EXPECT_EQ(RaisedCode([&] { TQBXAOJoin join(Scan("L"), Scan("R"), kJoinInner, false, &two, &right_a); }),
            10330);
  TQBXFields left_c;
  left_c.Add({"L", "C"});
  TQBXFields left_a;
  left_a.Add({"L", "A"});
  EXPECT_EQ(RaisedCode([&] { TQBXAOJoin join(Scan("L"), Scan("R"), kJoinInner, false, &left_a, &left_c); }),
            10334);

  // Three tables with the same columns: A, A_1, A_2 ...; a column shown
  // without the one it clashed with keeps its own name.
  auto inner = std::make_unique<TQBXAOJoin>(Scan("L"), Scan("R"), kJoinCross, false, nullptr, nullptr);
  auto outer = std::make_unique<TQBXAOJoin>(std::move(inner), Scan("S"), kJoinCross, false, nullptr,
                                            nullptr);
  std::vector<std::string> names;
  for (const TQBXFieldLink& link : outer->Links) names.push_back(link.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C", "A_1", "B_1", "C_1", "A_2", "B_2", "C_2"}));
  std::vector<TQBXSelectListItem> items = {Column("A_1"), Column("C", "", "S")};
  outer->SetSelectList(items, 1, false);
  Run(*outer);
  EXPECT_EQ(FieldNames(*outer), (std::vector<std::string>{"A", "C"}));
}

TEST_F(JoinOperatorTest, ANaturalJoinPairsTheCommonColumns) {
  std::mt19937 random(16);
  const std::vector<ModelRow> left = RandomRows(random, 10);
  const std::vector<ModelRow> right = RandomRows(random, 10);
  CreateInputs(left, right, Indexed::kNone);
  // Every column is common: rows join when A, B and C all agree.
  auto join = std::make_unique<TQBXAOJoin>(Scan("L"), Scan("R"), kJoinInner, true, nullptr, nullptr);
  EXPECT_EQ(join->LeftJoinColumns.size(), 3u);
  std::vector<ModelRow> expected;
  for (const ModelRow& l : left) {
    for (const ModelRow& r : right) {
      if (l == r) expected.push_back(operator_model::Concat(l, r));
    }
  }
  EXPECT_EQ(RunAll(*join), SortedText(expected));
}

}  // namespace
}  // namespace qbx::operator_testing
