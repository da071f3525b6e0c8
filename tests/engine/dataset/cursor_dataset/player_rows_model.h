// A brute-force model of a "Players" table of random rows (ID, Name, Team,
// Score with NULLs now and then), the orders of its indexes, and the filter
// and Locate cases checked against it. The dataset tests and the table
// component tests walk a real table and compare with what the model says.
#pragma once

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dataset_base/dataset.h"
#include "dataset_base/field.h"
#include "platform/collation.h"

namespace qbx::player_model {

struct Row {
  int id;
  std::string name;
  int team;
  std::optional<int> score;  // NULL now and then
};

inline std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Text equality as the engine compares: partial compares only the leading
// characters both texts have.
inline bool TextMatches(std::string value, std::string key, bool case_insensitive, bool partial) {
  if (case_insensitive) {
    value = Lower(value);
    key = Lower(key);
  }
  if (partial) {
    const std::size_t n = std::min(value.size(), key.size());
    return value.compare(0, n, key, 0, n) == 0;
  }
  return value == key;
}

// The index orders of the model: storage order and the three indexes
// ByID (primary), ByName and ByTeamScore (Team, then Score descending).
enum class Order { kStorage, kByID, kByName, kByTeamScore };

struct IndexCase {
  std::string index;
  Order order;
};

inline const std::vector<IndexCase>& Indexes() {
  static const std::vector<IndexCase> indexes = {{"", Order::kStorage},
                                                 {"ByID", Order::kByID},
                                                 {"ByName", Order::kByName},
                                                 {"ByTeamScore", Order::kByTeamScore}};
  return indexes;
}

// The key an index compares, as text; ties in it may come in any order.
inline std::string KeyOf(const Row& row, Order order) {
  switch (order) {
    case Order::kStorage:
    case Order::kByID:
      return std::to_string(row.id);
    case Order::kByName:
      return row.name;
    case Order::kByTeamScore:
      return std::to_string(row.team) + "/" + (row.score ? std::to_string(*row.score) : "null");
  }
  return {};
}

inline bool KeyLess(const Row& a, const Row& b, Order order) {
  switch (order) {
    case Order::kStorage:
      return false;
    case Order::kByID:
      return a.id < b.id;
    case Order::kByName:
      return platform::CollateUtf8(a.name, b.name, false) < 0;
    case Order::kByTeamScore:
      if (a.team != b.team) return a.team < b.team;
      // Descending, NULL lowest: NULL comes last.
      if (a.score.has_value() != b.score.has_value()) return a.score.has_value();
      return a.score.has_value() && *a.score > *b.score;
  }
  return false;
}

// The rows by ID, and the shuffled order they are stored in.
class PlayerRows {
 public:
  explicit PlayerRows(unsigned seed, int count = 160) {
    std::mt19937 random(seed);
    const std::vector<std::string> names = {"Jo",  "Joe", "jo",  "john",       "Jo*", "Ann",
                                            "ann", "ANN", "Bob", "J\xC3\xB6rg", "Zed"};
    for (int id = 1; id <= count; ++id) {
      Row row{id, names[random() % names.size()], static_cast<int>(random() % 4) + 1, std::nullopt};
      if (random() % 20 != 0) row.score = static_cast<int>(random() % 101);
      rows_.push_back(row);
    }
    storage_order_ = rows_;
    std::shuffle(storage_order_.begin(), storage_order_.end(), random);
  }

  const std::vector<Row>& ByID() const { return rows_; }
  // The order to append them in, so that storage order is not ID order.
  const std::vector<Row>& StorageOrder() const { return storage_order_; }

  // The rows the predicate keeps, in the index order.
  std::vector<Row> Expected(const std::function<bool(const Row&)>& keep, Order order) const {
    std::vector<Row> expected;
    for (const Row& row : order == Order::kStorage ? storage_order_ : rows_) {
      if (keep(row)) expected.push_back(row);
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [order](const Row& a, const Row& b) { return KeyLess(a, b, order); });
    return expected;
  }

 private:
  std::vector<Row> rows_;
  std::vector<Row> storage_order_;
};

// The current record of a dataset on the table.
inline Row CurrentRow(host::TDataSet& dataset) {
  Row row{dataset.FieldByName("ID")->AsInteger(), dataset.FieldByName("Name")->AsString(),
          dataset.FieldByName("Team")->AsInteger(), std::nullopt};
  if (!dataset.FieldByName("Score")->IsNull()) row.score = dataset.FieldByName("Score")->AsInteger();
  return row;
}

// Every record from the first on.
inline std::vector<Row> WalkRows(host::TDataSet& dataset) {
  std::vector<Row> seen;
  for (dataset.First(); !dataset.Eof(); dataset.Next()) seen.push_back(CurrentRow(dataset));
  return seen;
}

// Same rows (by ID) and the same key sequence.
inline void ExpectSameWalk(const std::vector<Row>& seen, const std::vector<Row>& expected,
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
  EXPECT_EQ(seen_keys, expected_keys) << what;
  std::sort(seen_ids.begin(), seen_ids.end());
  std::sort(expected_ids.begin(), expected_ids.end());
  EXPECT_EQ(seen_ids, expected_ids) << what;
}

struct FilterCase {
  std::string text;
  host::TFilterOptions options;
  std::function<bool(const Row&)> keep;
};

inline std::vector<FilterCase> FilterCases() {
  return {
      {"", 0, [](const Row&) { return true; }},
      {"Team = 2 or Score > 50", 0, [](const Row& r) { return r.team == 2 || (r.score && *r.score > 50); }},
      {"Score >= 10 and Score <= 20", 0, [](const Row& r) { return r.score && *r.score >= 10 && *r.score <= 20; }},
      {"Name = 'Jo*'", 0, [](const Row& r) { return TextMatches(r.name, "Jo", false, true); }},
      {"Name = 'Jo*'", host::foNoPartialCompare, [](const Row& r) { return r.name == "Jo*"; }},
      {"Name = 'jo*'", host::foCaseInsensitive, [](const Row& r) { return TextMatches(r.name, "jo", true, true); }},
      {"Name = 'ann'", host::foCaseInsensitive, [](const Row& r) { return Lower(r.name) == "ann"; }},
      {"Name = 'Ann'or Name = 'Bob'", 0, [](const Row& r) { return r.name == "Ann" || r.name == "Bob"; }},
  };
}

struct LocateCase {
  std::string fields;
  std::vector<host::Variant> values;
  host::TLocateOptions options;
  std::function<bool(const Row&)> match;
};

inline std::vector<LocateCase> LocateCases() {
  return {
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
}

}  // namespace qbx::player_model
