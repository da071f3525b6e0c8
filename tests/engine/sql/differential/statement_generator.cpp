/*
 * Builds random SQL text, all of it drawn from the one engine random_. Schema gives the statements
 * that create and fill the tables, and Next picks a statement shape by weight and has one builder
 * write it. The builders share small value ranges, so that conditions and joins often match, and
 * ConditionOnA supplies most of the filters. As every draw advances the same engine, adding,
 * removing or reordering a draw, or calling Schema at another point, changes all the statements
 * that follow for a given seed.
 */
#include "tests/engine/sql/differential/statement_generator.h"

#include <algorithm>
#include <utility>

namespace qbx::differential {

namespace {

// 24 rows over the keys 0 to 7 average three per key, so joins and groups meet repeated keys.
constexpr int kRowsOfA = 24;
constexpr int kRowsOfB = 16;
constexpr int kRowsOfC = 12;
constexpr int kRowsOfU = 6;

// Lower-case words: text order and equality are the same under any
// collation, so text may be compared and grouped on both sides.
const std::vector<std::string> kWords = {"ash", "birch", "cedar", "elm", "fir", "oak"};

}  // namespace

// Both ends are included, and low must not exceed high. The standard library decides how the
// engine's output maps to the range, so a seed may give other statements under another library.
int StatementGenerator::Number(int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(random_);
}

std::string StatementGenerator::Word() { return "'" + Pick(kWords) + "'"; }

// The values stand in the column order of CREATE TABLE A. v and w share one range, so v = w and v
// IN (SELECT w ...) can hold.
std::string StatementGenerator::RowOfA() {
  return "(" + std::to_string(Number(0, 7)) + ", " + std::to_string(Number(-5, 20)) + ", " +
         std::to_string(Number(-5, 20)) + ", " + Word() + ")";
}

std::string StatementGenerator::RowOfB() {
  return "(" + std::to_string(Number(0, 9)) + ", " + std::to_string(Number(-5, 20)) + ", " +
         Word() + ")";
}

std::string StatementGenerator::RowOfC() {
  const std::string y = Chance(30) ? "NULL" : std::to_string(Number(-5, 20));
  return "(" + std::to_string(Number(0, 7)) + ", " + y + ")";
}

// The indexes are created before the rows, so each INSERT also has to maintain them. The row
// values are drawn here, which moves random_ on before the first Next.
std::vector<std::string> StatementGenerator::Schema() {
  std::vector<std::string> statements = {
      "CREATE TABLE A (k INTEGER, v INTEGER, w INTEGER, s VARCHAR(8))",
      "CREATE TABLE B (k INTEGER, x INTEGER, s VARCHAR(8))",
      "CREATE TABLE C (k INTEGER, y INTEGER)",
      "CREATE TABLE U (k INTEGER, u INTEGER)",
      "CREATE INDEX AK ON A (k)",
      "CREATE INDEX AV ON A (v)",
      "CREATE INDEX BX ON B (x)",
      "CREATE INDEX CK ON C (k)",
      "CREATE UNIQUE INDEX UU ON U (u)"};
  for (int i = 0; i < kRowsOfA; ++i) statements.push_back("INSERT INTO A VALUES " + RowOfA());
  for (int i = 0; i < kRowsOfB; ++i) statements.push_back("INSERT INTO B VALUES " + RowOfB());
  for (int i = 0; i < kRowsOfC; ++i) statements.push_back("INSERT INTO C VALUES " + RowOfC());
  // Nothing random here: k is 0 to 5 and u is 0 to 50 in tens, the values UniqueUpdate aims at.
  for (int i = 0; i < kRowsOfU; ++i) {
    statements.push_back("INSERT INTO U VALUES (" + std::to_string(i) + ", " +
                         std::to_string(i * 10) + ")");
  }
  return statements;
}

std::string StatementGenerator::Comparison(const std::string& column, int low, int high) {
  static const std::vector<std::string> kOperators = {"=", "<>", "<", "<=", ">", ">="};
  return column + " " + Pick(kOperators) + " " + std::to_string(Number(low, high));
}

// Choices 0 to 5 are plain comparisons, 6 to 9 connectives that recurse. From depth 2 on only the
// comparisons can be drawn, so the recursion ends with at most four of them. q is put directly
// before the column name and must bring its own dot.
std::string StatementGenerator::ConditionOnA(const std::string& q, int depth) {
  const int choice = Number(0, depth < 2 ? 9 : 5);
  switch (choice) {
    case 0:
      return Comparison(q + "k", 0, 7);
    case 1:
      return Comparison(q + "v", -5, 20);
    case 2:
      return q + (Chance(50) ? "v" : "k") + " " + (Chance(50) ? "<" : "=") + " " + q + "w";
    case 3:
      return q + "s " + (Chance(50) ? "=" : "<>") + " " + Word();
    // The lower bound is at most 5 and the upper at least 5, so the range is never reversed.
    case 4:
      return q + "w BETWEEN " + std::to_string(Number(-5, 5)) + " AND " +
             std::to_string(Number(5, 20));
    case 5:
      return q + "k IN (" + std::to_string(Number(0, 3)) + ", " + std::to_string(Number(4, 7)) +
             ")";
    case 6:
    case 7:
      // The parentheses matter for callers too: they append the condition after " AND ", where a
      // bare OR would split the whole WHERE.
      return "(" + ConditionOnA(q, depth + 1) + " AND " + ConditionOnA(q, depth + 1) + ")";
    case 8:
      return "(" + ConditionOnA(q, depth + 1) + " OR " + ConditionOnA(q, depth + 1) + ")";
    default:
      return "NOT (" + ConditionOnA(q, depth + 1) + ")";
  }
}

std::string StatementGenerator::Projection() {
  static const std::vector<std::string> kLists = {
      "*", "k, v", "s, w", "v + w, k", "v * 2 - w, s", "DISTINCT k", "DISTINCT s, k", "k, v - 3"};
  return "SELECT " + Pick(kLists) + " FROM A" +
         (Chance(80) ? " WHERE " + ConditionOnA("") : std::string());
}

std::string StatementGenerator::Join() {
  const std::string where = Chance(50) ? " AND " + ConditionOnA("A.") : std::string();
  switch (Number(0, 3)) {
    case 0:
      return "SELECT A.k, A.v, B.x FROM A, B WHERE A.k = B.k" + where;
    case 1:
      // where begins with " AND " and cannot follow WHERE, so here it only decides whether there
      // is a filter, and a new condition is drawn.
      return "SELECT A.v, B.x, B.s FROM A INNER JOIN B ON A.k = B.k" +
             (where.empty() ? std::string() : " WHERE " + ConditionOnA("A."));
    case 2:
      return "SELECT A.v, B.x FROM A CROSS JOIN B WHERE " + Comparison("B.x", -5, 20) + where;
    default:
      return "SELECT A.s, B.s, A.w FROM A, B WHERE A.s = B.s" + where;
  }
}

// No WHERE follows, so unmatched rows stay in the result with NULLs for the other table: under
// RIGHT or FULL, a B row with k = 9 and no partner shows NULL, NULL, 9 and its x.
std::string StatementGenerator::OuterJoin() {
  static const std::vector<std::string> kKinds = {"LEFT", "RIGHT", "FULL"};
  const std::string kind = Pick(kKinds);
  return "SELECT A.k, A.v, B.k, B.x FROM A " + kind + " OUTER JOIN B ON A.k = B.k";
}

std::string StatementGenerator::Grouping() {
  static const std::vector<std::string> kLists = {
      "k, COUNT(*), SUM(v), MIN(w), MAX(v), AVG(w)", "k, COUNT(*)", "k, SUM(v + w)",
      "k, AVG(v), MAX(w)"};
  const std::string where = Chance(50) ? " WHERE " + ConditionOnA("") : std::string();
  // Over no rows the dialect still gives one row of aggregates, SQLite none;
  // the HAVING drops that row and keeps every real group.
  const std::string having = " HAVING COUNT(*) > 0";
  if (Chance(25)) return "SELECT s, COUNT(*), SUM(w) FROM A" + where + " GROUP BY s" + having;
  return "SELECT " + Pick(kLists) + " FROM A" + where + " GROUP BY k" + having;
}

std::string StatementGenerator::SetOperation() {
  static const std::vector<std::string> kOperations = {"UNION", "UNION ALL", "INTERSECT",
                                                       "EXCEPT"};
  // One draw sets the columns of both sides, as a set operation needs the same number on each.
  const bool pairs = Chance(50);
  const std::string left = pairs ? "SELECT k, s FROM A" : "SELECT k FROM A";
  const std::string right = pairs ? "SELECT k, s FROM B" : "SELECT k FROM B";
  return left + (Chance(50) ? " WHERE " + ConditionOnA("") : std::string()) + " " +
         Pick(kOperations) + " " + right +
         (Chance(50) ? " WHERE " + Comparison("x", -5, 20) : std::string());
}

std::string StatementGenerator::Ordered() {
  // Every shown column is sorted on, so rows that tie are equal rows and
  // the order is total.
  std::vector<std::string> columns = {"k", "v", "w"};
  std::shuffle(columns.begin(), columns.end(), random_);
  std::string order;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) order += ", ";
    // A number stands for the same column as the name, because the select list uses the shuffled
    // order too: with w, k, v the clause may read w, 2 DESC, v.
    order += Chance(40) ? std::to_string(i + 1) : columns[i];
    if (Chance(40)) order += " DESC";
  }
  return "SELECT " + columns[0] + ", " + columns[1] + ", " + columns[2] + " FROM A" +
         (Chance(60) ? " WHERE " + ConditionOnA("") : std::string()) + " ORDER BY " + order;
}

std::string StatementGenerator::Change() {
  switch (Number(0, 6)) {
    case 0:
      return "INSERT INTO A VALUES " + RowOfA();
    case 1:
      return "INSERT INTO B (s, k, x) VALUES (" + Word() + ", " + std::to_string(Number(0, 9)) +
             ", " + std::to_string(Number(-5, 20)) + ")";
    case 2:
      return "UPDATE A SET v = " + std::to_string(Number(-5, 20)) + " WHERE " + ConditionOnA("");
    case 3:
      return "UPDATE A SET w = w - " + std::to_string(Number(1, 3)) + ", s = " + Word() +
             " WHERE " + ConditionOnA("");
    case 4:
      // x can leave its starting range: k = 9 and x = 20 give 29.
      return "UPDATE B SET x = x + k WHERE " + Comparison("x", -5, 20);
    case 5:
      return "DELETE FROM A WHERE " + Comparison("v", -5, 20) + " AND " + Comparison("k", 0, 7);
    default:
      return "DELETE FROM B WHERE " + Comparison("x", -5, 20) + " AND s = " + Word();
  }
}

std::string StatementGenerator::SameTableSubquery() {
  // The subquery reads the table the statement reads, with a condition of
  // its own, and a condition of the outer statement follows it.
  const std::string outer = Chance(60) ? " AND " + ConditionOnA("") : std::string();
  switch (Number(0, 3)) {
    case 0:
      return "SELECT k, v FROM A WHERE v IN (SELECT w FROM A WHERE " + ConditionOnA("") + ")" +
             outer;
    // k is never NULL in A; a single NULL in the subquery's rows would keep NOT IN from being
    // true.
    case 1:
      return "SELECT k, w FROM A WHERE k NOT IN (SELECT k FROM A WHERE " + ConditionOnA("") +
             ")" + outer;
    case 2:
      // The condition names only columns of i, so EXISTS has one answer for the whole statement
      // and keeps all outer rows or none.
      return "SELECT k, s FROM A WHERE " + std::string(Chance(50) ? "NOT " : "") +
             "EXISTS (SELECT k FROM A AS i WHERE " + ConditionOnA("i.") + ")" + outer;
    default:
      // When no row passes the inner condition, COUNT gives 0 but MAX gives NULL, and then neither
      // < nor >= holds.
      return "SELECT k, v FROM A WHERE v " + std::string(Chance(50) ? "<" : ">=") +
             " (SELECT " + (Chance(50) ? "MAX(w)" : "COUNT(k)") + " FROM A WHERE " +
             ConditionOnA("") + ")" + outer;
  }
}

std::string StatementGenerator::Aliased() {
  // The dialect binds select-list aliases in WHERE: the condition names its
  // columns by table, where an alias never reaches.
  static const std::vector<std::string> kLists = {"v AS k, k AS v", "w AS v, v AS w, k",
                                                  "k AS w, w AS k, s AS v", "v AS s, s AS v"};
  return "SELECT " + Pick(kLists) + " FROM A" +
         (Chance(70) ? " WHERE " + ConditionOnA("A.") : std::string());
}

GeneratedStatement StatementGenerator::ManyTableJoin() {
  constexpr auto kOrdered = GeneratedStatement::Kind::kOrderedQuery;
  const std::string where = Chance(60) ? " AND " + ConditionOnA("A.") : std::string();
  const std::string nulls = Chance(50) ? std::string(" AND C.y IS ") + (Chance(50) ? "" : "NOT ") +
                                             "NULL"
                                       : Chance(50) ? " AND " + Comparison("C.y", -5, 20) : "";
  switch (Number(0, 3)) {
    case 0:
      return {"SELECT A.v, B.x, C.y FROM A, B, C WHERE A.k = B.k AND B.k = C.k" + where + nulls +
                  " ORDER BY 1, 2 DESC, 3",
              kOrdered};
    case 1:
      // A table that gives no shown column, and ORDER BY a column by number
      // where every table has one of that name.
      return {"SELECT B.k, A.w FROM C, A, B WHERE C.k = A.k AND A.k = B.k" + where + nulls +
                  " ORDER BY 1 DESC, A.w",
              kOrdered};
    case 2:
      // No ORDER BY, so the kind stays at its default, kQuery.
      return {"SELECT A.k, A.v, B.x, C.y FROM A JOIN B ON A.k = B.k JOIN C ON B.k = C.k" +
              (where.empty() ? std::string() : " WHERE " + ConditionOnA("A."))};
    default:
      return {"SELECT A.v, P.w, C.k FROM A, C, A AS P, B WHERE A.k = C.k AND C.k = P.k AND "
              "P.k = B.k AND B.x > " +
              std::to_string(Number(5, 15)) + where};
  }
}

std::string StatementGenerator::UniqueUpdate() {
  // Every row matched takes one value of u: the statement fails exactly
  // when two rows match or another row holds the value, whatever order
  // either engine walks the rows in, and then changes no row.
  const std::string value = std::to_string(Number(0, 12) * 10);
  const std::string where =
      " WHERE " + (Chance(50) ? "k = " + std::to_string(Number(0, 6)) : Comparison("k", 0, 6));
  if (Chance(50)) return "UPDATE U SET u = " + value + where;
  // k * 0 adds nothing, so each matched row still gets the same value, but through an expression
  // that reads the row.
  return "UPDATE U SET k = k + 1, u = k * 0 + " + value + where;
}

GeneratedStatement StatementGenerator::Next() {
  // The limits below are running totals out of 120: 15 to 29 is a join, and the 12 numbers from
  // 108 on are a change, one statement in ten. Widening one share means moving each limit after
  // it.
  const int choice = Number(0, 119);
  if (choice < 15) return {Projection()};
  if (choice < 30) return {Join()};
  if (choice < 40) return {OuterJoin()};
  if (choice < 55) return {Grouping()};
  if (choice < 70) return {SetOperation()};
  if (choice < 85) return {Ordered(), GeneratedStatement::Kind::kOrderedQuery};
  if (choice < 92) return {SameTableSubquery()};
  if (choice < 97) return {Aliased()};
  if (choice < 104) return ManyTableJoin();
  if (choice < 108) return {UniqueUpdate(), GeneratedStatement::Kind::kMayFail};
  return {Change(), GeneratedStatement::Kind::kChange};
}

}  // namespace qbx::differential
