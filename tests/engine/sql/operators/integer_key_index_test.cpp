#include "engine/sql/operators/integer_key_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace qbx {
namespace {

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

std::vector<std::int32_t> RowsOf(std::span<const std::int32_t> rows) { return {rows.begin(), rows.end()}; }

using Model = std::map<std::int64_t, std::vector<std::int32_t>>;

std::vector<std::int32_t> ModelRows(const Model& model, std::int64_t key) {
  const auto found = model.find(key);
  return found == model.end() ? std::vector<std::int32_t>{} : found->second;
}

// Every key of the model, its neighbours, the extremes and random keys
// answer as the model does.
void ExpectAnswersOfModel(const TQBXIntegerKeyIndex& index, const Model& model, std::mt19937& random) {
  std::vector<std::int64_t> probes = {kMin, kMin + 1, kMax - 1, kMax, 0, -1};
  for (const auto& [key, rows] : model) {
    probes.push_back(key);
    if (key != kMin) probes.push_back(key - 1);
    if (key != kMax) probes.push_back(key + 1);
  }
  std::uniform_int_distribution<std::int64_t> any(kMin, kMax);
  for (int i = 0; i < 500; ++i) probes.push_back(any(random));
  for (const std::int64_t key : probes) EXPECT_EQ(RowsOf(index.Find(key)), ModelRows(model, key)) << key;
}

// Keys drawn with many repeats, keys far apart (the extremes, keys a
// multiplier maps to the same slot) and keys close together, enough of
// them to grow the table many times: each key answers the rows added under
// it in the order they came, as a map of lists does, and a key never added
// none, both while rows come and once they are all in.
TEST(IntegerKeyIndexTest, AnswersAsAMapOfRowListsDoes) {
  std::mt19937 random(9);
  std::uniform_int_distribution<int> kind(0, 4);
  std::uniform_int_distribution<std::int64_t> few(-20, 20);
  std::uniform_int_distribution<std::int64_t> any(kMin, kMax);
  std::uniform_int_distribution<std::int64_t> spread(0, 1 << 20);
  struct Case {
    const char* name;
    int rows;
    std::function<std::int64_t()> key;
  };
  const Case cases[] = {
      {"far apart", 5000,
       [&]() -> std::int64_t {
         switch (kind(random)) {
           case 0: return few(random);
           case 1: return any(random);
           case 2: return spread(random) << 44;  // low bits all zero
           case 3: return kind(random) % 2 == 0 ? kMin : kMax;
           default: return spread(random);
         }
       }},
      {"close together", 3000, [&] { return 1000 + few(random) * 5 + kind(random); }},
      {"the extremes and one more", 50, [&] { return kind(random) < 2 ? kMin : kMin + 1; }},
      {"one key", 10, [] { return kMax; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TQBXIntegerKeyIndex index;
    Model model;
    for (std::int32_t row = 0; row < c.rows; ++row) {
      const std::int64_t key = c.key();
      ASSERT_EQ(RowsOf(index.Find(key)), ModelRows(model, key)) << row;
      index.Add(key, row);
      model[key].push_back(row);
    }
    ExpectAnswersOfModel(index, model, random);
    index.Seal();
    ExpectAnswersOfModel(index, model, random);
    // A row added after the seal is found too.
    index.Add(7, c.rows);
    model[7].push_back(c.rows);
    ExpectAnswersOfModel(index, model, random);
  }
  TQBXIntegerKeyIndex empty;
  EXPECT_TRUE(empty.Find(0).empty());
  empty.Seal();
  EXPECT_TRUE(empty.Find(0).empty());
}

}  // namespace
}  // namespace qbx
