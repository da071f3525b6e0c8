#include "engine/sql/operators/integer_key_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <vector>

namespace qbx {
namespace {

std::vector<std::int32_t> RowsOf(std::span<const std::int32_t> rows) { return {rows.begin(), rows.end()}; }

// Keys drawn from a few values (many repeats), the extremes, zero and
// negatives, and keys a multiplier maps to the same slot, enough of them to
// grow the table many times: each key answers the rows added under it in
// the order they came, as a map of lists does, and a key never added none.
TEST(IntegerKeyIndexTest, AnswersAsAMapOfRowListsDoes) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::mt19937 random(9);
  std::uniform_int_distribution<int> kind(0, 4);
  std::uniform_int_distribution<std::int64_t> few(-20, 20);
  std::uniform_int_distribution<std::int64_t> any(kMin, kMax);
  std::uniform_int_distribution<std::int64_t> spread(0, 1 << 20);
  auto random_key = [&]() -> std::int64_t {
    switch (kind(random)) {
      case 0: return few(random);
      case 1: return any(random);
      case 2: return spread(random) << 44;  // low bits all zero
      case 3: return kind(random) % 2 == 0 ? kMin : kMax;
      default: return spread(random);
    }
  };
  TQBXIntegerKeyIndex index;
  std::map<std::int64_t, std::vector<std::int32_t>> model;
  for (std::int32_t row = 0; row < 5000; ++row) {
    const std::int64_t key = random_key();
    SCOPED_TRACE(row);
    const auto known = model.find(key);
    ASSERT_EQ(RowsOf(index.Find(key)), known == model.end() ? std::vector<std::int32_t>{} : known->second);
    index.Add(key, row);
    model[key].push_back(row);
  }
  for (const auto& [key, rows] : model) EXPECT_EQ(RowsOf(index.Find(key)), rows) << key;
  for (int probe = 0; probe < 2000; ++probe) {
    const std::int64_t key = random_key();
    if (model.count(key) == 0) EXPECT_TRUE(index.Find(key).empty()) << key;
  }
  EXPECT_TRUE(TQBXIntegerKeyIndex().Find(0).empty());
}

}  // namespace
}  // namespace qbx
