// DISTINCT, the set operations, ORDER BY and TOP over values that compare
// equal without being the same bytes (a composed and a decomposed accent,
// 0 and -0, texts that differ only in case under NOCASE, numbers of two
// types), over repeats and NULLs: the rows each statement gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/engine/sql/select/select_test_support.h"

namespace qbx::select_testing {
namespace {

struct Case {
  const char* sql;
  Rows rows;
};

// "café" with its accent composed and decomposed: one text to the collation.
const std::string kComposed = "caf\xC3\xA9";
const std::string kDecomposed = "cafe\xCC\x81";

class DistinctOrderTopTest : public SelectTest {
 protected:
  // Mixed(Id, T, N, F, S, Note) and Other(T, N, F): repeats, NULLs and
  // spellings of one value in several forms; a DISTINCT of some columns
  // leaves the texts of the others unread.
  void CreateMixed() {
    using V = host::Variant;
    CreateTable("Mixed",
                {{"Id", host::ftInteger},
                 {"T", host::ftString, 12},
                 {"N", host::ftInteger},
                 {"F", host::ftFloat},
                 {"S", host::ftSmallint},
                 {"Note", host::ftString, 40}},
                {{V(1), V("b"), V(2), V(1.5), V(2), V("first of all")},
                 {V(2), V("B"), V(1), V(0.0), V(1), V("second")},
                 {V(3), V(kComposed), V(2), V(-0.0), V(7), V("first of all")},
                 {V(4), V(), V(), V(), V(), V()},
                 {V(5), V("b"), V(3), V(1.0), V(3), V("second")},
                 {V(6), V(kDecomposed), V(1), V(2.0), V(1), V("third, longer than the rest")},
                 {V(7), V(), V(2), V(), V(2), V("second")},
                 {V(8), V("a"), V(), V(1.5), V(), V()},
                 {V(9), V("A"), V(3), V(-2.5), V(9), V("first of all")}});
    CreateTable("Other", {{"T", host::ftString, 12}, {"N", host::ftInteger}, {"F", host::ftFloat}},
                {{V("b"), V(2), V(2.0)},
                 {V(kDecomposed), V(2), V(-0.0)},
                 {V(), V(), V()},
                 {V("b"), V(2), V(2.0)},
                 {V("z"), V(5), V(5.5)}});
  }

  void ExpectCases(const std::vector<Case>& cases) {
    CreateMixed();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.sql);
      EXPECT_EQ(Query(c.sql), c.rows);
    }
  }
};

TEST_P(DistinctOrderTopTest, DistinctKeepsOneRowPerValue) {
  ExpectCases({
      // NULLs are one value; "b" and "B" are two; both spellings of café are one.
      {"SELECT DISTINCT T FROM Mixed", {"NULL", "a", "A", "b", "B", kComposed}},
      {"SELECT DISTINCT T FROM Mixed ORDER BY T NOCASE", {"NULL", "a", "b", kComposed}},
      {"SELECT DISTINCT T FROM Mixed ORDER BY T DESC", {kComposed, "B", "b", "A", "a", "NULL"}},
      {"SELECT DISTINCT N FROM Mixed", {"NULL", "1", "2", "3"}},
      // 0 and -0 are one number.
      {"SELECT DISTINCT F FROM Mixed", {"NULL", "-2.5", "0", "1", "1.5", "2"}},
      {"SELECT DISTINCT N, T FROM Mixed",
       {"NULL|NULL", "NULL|a", "1|B", "1|" + kDecomposed, "2|NULL", "2|b", "2|" + kComposed,
        "3|A", "3|b"}},
      // The DISTINCT columns follow the sort's, ascending.
      {"SELECT DISTINCT T, N FROM Mixed WHERE N >= 2 ORDER BY N DESC",
       {"A|3", "b|3", "NULL|2", "b|2", kComposed + "|2"}},
      {"SELECT DISTINCT S FROM Mixed WHERE Id > 100", {}},
      {"SELECT DISTINCT Note FROM Mixed", {"NULL", "first of all", "second", "third, longer than the rest"}},
      {"SELECT DISTINCT Note, N FROM Mixed WHERE Id > 4",
       {"NULL|NULL", "first of all|3", "second|2", "second|3", "third, longer than the rest|1"}},
      {"SELECT DISTINCT T FROM Mixed m JOIN Other o ON m.N = o.N WHERE o.N = 2",
       {"NULL", "b", kComposed}},
      {"SELECT DISTINCT N + 1 FROM Mixed WHERE N IS NOT NULL", {"2", "3", "4"}},
  });
}

TEST_P(DistinctOrderTopTest, SetOperationsCompareValuesNotBytes) {
  ExpectCases({
      {"SELECT T FROM Mixed UNION SELECT T FROM Other",
       {"NULL", "a", "A", "b", "B", kComposed, "z"}},
      {"SELECT T FROM Mixed WHERE Id < 4 UNION ALL SELECT T FROM Other",
       {"b", "B", kComposed, "b", kDecomposed, "NULL", "b", "z"}},
      {"SELECT Note, T FROM Mixed WHERE N = 3 UNION ALL SELECT Note, T FROM Mixed WHERE Id < 3",
       {"second|b", "first of all|A", "first of all|b", "second|B"}},
      {"SELECT DISTINCT Note FROM Mixed WHERE Id > 5 UNION SELECT T FROM Other WHERE N = 5",
       {"NULL", "first of all", "second", "third, longer than the rest", "z"}},
      {"SELECT N FROM Mixed WHERE N > 2 UNION ALL SELECT COUNT(*) FROM Other", {"3", "3", "5"}},
      // An integer and a small integer, an integer and a float: one value each.
      {"SELECT N FROM Mixed UNION SELECT S FROM Mixed", {"NULL", "1", "2", "3", "7", "9"}},
      {"SELECT F FROM Mixed UNION SELECT N FROM Other", {"NULL", "-2.5", "0", "1", "1.5", "2", "5"}},
      {"SELECT F FROM Other UNION SELECT F FROM Mixed", {"NULL", "-2.5", "0", "1", "1.5", "2", "5.5"}},
      {"SELECT T, N FROM Mixed INTERSECT SELECT T, N FROM Other",
       {"NULL|NULL", "b|2", kComposed + "|2"}},
      {"SELECT T FROM Mixed EXCEPT SELECT T FROM Other", {"a", "A", "B"}},
      {"SELECT N FROM Mixed EXCEPT SELECT N FROM Other", {"1", "3"}},
      {"SELECT F FROM Mixed INTERSECT SELECT F FROM Other", {"NULL", "0", "2"}},
      {"SELECT T FROM Other EXCEPT ALL SELECT T FROM Mixed", {"z"}},
      // Each right row takes one equal left row away: of two cafés and two
      // NULLs one each stays.
      {"SELECT T FROM Mixed EXCEPT ALL SELECT T FROM Other", {"B", kDecomposed, "NULL", "a", "A"}},
      {"SELECT T FROM Mixed INTERSECT ALL SELECT T FROM Other", {"b", kComposed, "NULL", "b"}},
      {"SELECT N FROM Other INTERSECT ALL SELECT S FROM Mixed", {"2", "2", "NULL"}},
  });
}

// A large object is no field a union reads straight from its inputs.
TEST_P(DistinctOrderTopTest, UnionAllCarriesLargeObjects) {
  using V = host::Variant;
  CreateTable("Notes", {{"K", host::ftInteger}, {"M", host::ftMemo}},
              {{V(1), V("a memo")}, {V(2), V()}, {V(3), V(std::string(3000, 'm'))}});
  EXPECT_EQ(Query("SELECT K, M FROM Notes WHERE K < 3 UNION ALL SELECT K, M FROM Notes WHERE K = 1"),
            (Rows{"1|a memo", "2|NULL", "1|a memo"}));
  const std::string long_memo(3000, 'm');
  EXPECT_EQ(Query("SELECT M FROM Notes WHERE K = 3 UNION ALL SELECT M FROM Notes WHERE K > 2"),
            (Rows{long_memo, long_memo}));
}

// Enough equal integer keys that a sort which does not keep them in their
// rows' order shows it; NULLs last when descending.
TEST_P(DistinctOrderTopTest, OrderByIntegerKeepsEqualKeysInTheirRowsOrder) {
  using V = host::Variant;
  struct Row {
    int id;
    std::optional<int> n;
  };
  std::vector<Row> model;
  std::vector<std::vector<V>> rows;
  for (int id = 1; id <= 60; ++id) {
    const std::optional<int> n = id % 7 == 0 ? std::nullopt : std::optional<int>((id * 5) % 4 - 1);
    model.push_back({id, n});
    rows.push_back({V(id), n ? V(*n) : V()});
  }
  CreateTable("Many", {{"Id", host::ftInteger}, {"N", host::ftInteger}}, rows);
  std::stable_sort(model.begin(), model.end(), [](const Row& a, const Row& b) {
    if (!a.n || !b.n) return a.n.has_value() && !b.n.has_value();
    return *a.n > *b.n;
  });
  Rows expected;
  for (const Row& row : model) {
    expected.push_back(std::to_string(row.id) + "|" + (row.n ? std::to_string(*row.n) : "NULL"));
  }
  EXPECT_EQ(Query("SELECT Id, N FROM Many ORDER BY N DESC"), expected);
}

TEST_P(DistinctOrderTopTest, OrderByOrdersByValueWithRepeatsAndNulls) {
  ExpectCases({
      {"SELECT Id, T FROM Mixed ORDER BY T, Id",
       {"4|NULL", "7|NULL", "8|a", "9|A", "1|b", "5|b", "2|B", "3|" + kComposed,
        "6|" + kDecomposed}},
      {"SELECT Id FROM Mixed ORDER BY T NOCASE, Id", {"4", "7", "8", "9", "1", "2", "5", "3", "6"}},
      {"SELECT Id, F FROM Mixed ORDER BY F DESC, Id",
       {"6|2", "1|1.5", "8|1.5", "5|1", "2|0", "3|0", "9|-2.5", "4|NULL", "7|NULL"}},
      {"SELECT Id FROM Mixed ORDER BY N, S DESC, Id", {"4", "8", "2", "6", "3", "1", "7", "9", "5"}},
      {"SELECT T, COUNT(*) FROM Mixed GROUP BY T ORDER BY 2 DESC, 1",
       {"NULL|2", "b|2", kDecomposed + "|2", "a|1", "A|1", "B|1"}},
  });
}

TEST_P(DistinctOrderTopTest, TopKeepsItsRowsBeforeTheSort) {
  ExpectCases({
      {"SELECT TOP 3 Id, T FROM Mixed ORDER BY T", {"1|b", "2|B", "3|" + kComposed}},
      {"SELECT TOP 4 Id FROM Mixed ORDER BY N DESC", {"1", "3", "2", "4"}},
      // Two rows from the third on.
      {"SELECT TOP 2, 3 Id FROM Mixed ORDER BY Id DESC", {"4", "3"}},
      {"SELECT TOP 5 Id FROM Mixed WHERE T = 'b' OR T IS NULL ORDER BY F DESC, Id",
       {"1", "5", "4", "7"}},
      // Ties keep the order the rows came in.
      {"SELECT TOP 6 Id, N FROM Mixed ORDER BY N", {"4|NULL", "2|1", "6|1", "1|2", "3|2", "5|3"}},
      {"SELECT TOP 0 T FROM Mixed ORDER BY T", {}},
      {"SELECT DISTINCT TOP 100 T FROM Mixed", {"NULL", "a", "A", "b", "B", kComposed}},
      // TOP counts the rows DISTINCT keeps.
      {"SELECT DISTINCT TOP 3 T FROM Mixed ORDER BY T DESC", {kComposed, "B", "b"}},
  });
}

INSTANTIATE_TEST_SUITE_P(Storages, DistinctOrderTopTest,
                         ::testing::Values(Storage::kMemory, Storage::kDisk), StorageName);

}  // namespace
}  // namespace qbx::select_testing
