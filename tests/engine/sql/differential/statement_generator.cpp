#include "tests/engine/sql/differential/statement_generator.h"

#include <algorithm>
#include <utility>

namespace qbx::differential {

namespace {

constexpr int kRowsOfA = 24;
constexpr int kRowsOfB = 16;

// Lower-case words: text order and equality are the same under any
// collation, so text may be compared and grouped on both sides.
const std::vector<std::string> kWords = {"ash", "birch", "cedar", "elm", "fir", "oak"};

}  // namespace

int StatementGenerator::Number(int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(random_);
}

std::string StatementGenerator::Word() { return "'" + Pick(kWords) + "'"; }

std::string StatementGenerator::RowOfA() {
  return "(" + std::to_string(Number(0, 7)) + ", " + std::to_string(Number(-5, 20)) + ", " +
         std::to_string(Number(-5, 20)) + ", " + Word() + ")";
}

std::string StatementGenerator::RowOfB() {
  return "(" + std::to_string(Number(0, 9)) + ", " + std::to_string(Number(-5, 20)) + ", " +
         Word() + ")";
}

std::vector<std::string> StatementGenerator::Schema() {
  std::vector<std::string> statements = {
      "CREATE TABLE A (k INTEGER, v INTEGER, w INTEGER, s VARCHAR(8))",
      "CREATE TABLE B (k INTEGER, x INTEGER, s VARCHAR(8))"};
  for (int i = 0; i < kRowsOfA; ++i) statements.push_back("INSERT INTO A VALUES " + RowOfA());
  for (int i = 0; i < kRowsOfB; ++i) statements.push_back("INSERT INTO B VALUES " + RowOfB());
  return statements;
}

std::string StatementGenerator::Comparison(const std::string& column, int low, int high) {
  static const std::vector<std::string> kOperators = {"=", "<>", "<", "<=", ">", ">="};
  return column + " " + Pick(kOperators) + " " + std::to_string(Number(low, high));
}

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
    case 4:
      return q + "w BETWEEN " + std::to_string(Number(-5, 5)) + " AND " +
             std::to_string(Number(5, 20));
    case 5:
      return q + "k IN (" + std::to_string(Number(0, 3)) + ", " + std::to_string(Number(4, 7)) +
             ")";
    case 6:
    case 7:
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
      return "SELECT A.v, B.x, B.s FROM A INNER JOIN B ON A.k = B.k" +
             (where.empty() ? std::string() : " WHERE " + ConditionOnA("A."));
    case 2:
      return "SELECT A.v, B.x FROM A CROSS JOIN B WHERE " + Comparison("B.x", -5, 20) + where;
    default:
      return "SELECT A.s, B.s, A.w FROM A, B WHERE A.s = B.s" + where;
  }
}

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
      return "UPDATE B SET x = x + k WHERE " + Comparison("x", -5, 20);
    case 5:
      return "DELETE FROM A WHERE " + Comparison("v", -5, 20) + " AND " + Comparison("k", 0, 7);
    default:
      return "DELETE FROM B WHERE " + Comparison("x", -5, 20) + " AND s = " + Word();
  }
}

GeneratedStatement StatementGenerator::Next() {
  const int choice = Number(0, 99);
  if (choice < 15) return {Projection()};
  if (choice < 30) return {Join()};
  if (choice < 40) return {OuterJoin()};
  if (choice < 55) return {Grouping()};
  if (choice < 70) return {SetOperation()};
  if (choice < 85) return {Ordered(), GeneratedStatement::Kind::kOrderedQuery};
  return {Change(), GeneratedStatement::Kind::kChange};
}

}  // namespace qbx::differential
