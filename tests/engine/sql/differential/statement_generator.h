// Random SQL statements in the part of the dialect where it and SQLite give
// the same answers: integer and lower-case text columns without NULLs,
// comparisons, joins on equal keys, grouping with COUNT/SUM/MIN/MAX/AVG,
// set operations, ORDER BY over every shown column, and INSERT, UPDATE and
// DELETE. One seed gives one sequence of statements.
//
// The tables: A(k, v, w, s) and B(k, x, s), k from 0 to 7 on A and to 9 on
// B, so that outer joins leave rows unmatched on both sides; C(k, y) with
// NULLs in y, which conditions test only where the dialect's NULL rules and
// SQLite's agree (IS NULL, <, >); U(k, u) with u unique, whose updates may
// fail part-way. A, B and C have indexes.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace qbx::differential {

struct GeneratedStatement {
  std::string text;
  // kMayFail: a change that both engines must refuse alike or run alike.
  enum class Kind { kQuery, kOrderedQuery, kChange, kMayFail } kind = Kind::kQuery;
};

class StatementGenerator {
 public:
  explicit StatementGenerator(std::uint32_t seed) : random_(seed) {}

  // CREATE TABLE and INSERT statements that build both tables.
  std::vector<std::string> Schema();

  // The next statement: mostly queries, a change every few statements.
  GeneratedStatement Next();

 private:
  int Number(int low, int high);
  bool Chance(int percent) { return Number(1, 100) <= percent; }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[static_cast<std::size_t>(Number(0, static_cast<int>(items.size()) - 1))];
  }

  std::string RowOfA();
  std::string RowOfB();
  std::string RowOfC();
  std::string Word();
  // A search condition over A's columns, each named with qualifier
  // ("A." or "").
  std::string ConditionOnA(const std::string& qualifier, int depth = 0);
  std::string Comparison(const std::string& column, int low, int high);

  std::string Projection();
  std::string Join();
  std::string OuterJoin();
  std::string Grouping();
  std::string SetOperation();
  std::string Ordered();
  std::string Change();
  std::string SameTableSubquery();
  std::string Aliased();
  GeneratedStatement ManyTableJoin();
  std::string UniqueUpdate();

  std::mt19937 random_;
};

}  // namespace qbx::differential
