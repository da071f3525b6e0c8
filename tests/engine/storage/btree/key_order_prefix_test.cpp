// The key order prefix against the key layout's own comparison: a prefix
// that differs orders two records as their keys do, and an equal one means
// equal leading columns (equal keys when it covers them all).
#include "engine/storage/btree/key_order_prefix.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/core/base/bit_functions.h"
#include "engine/storage/btree/btree_key.h"

namespace qbx::testing {
namespace {

struct Column {
  BaseFieldType type;
  std::int32_t size;  // data size in the record
  bool descending;
};

// Field n sits at kFieldsAt + n * kFieldRoom; the NULL bitmap before it.
constexpr std::int32_t kFieldsAt = 8;
// Wide enough for the largest fields used here, the 8-byte integer and float. A wider column would
// run into its neighbour.
constexpr std::int32_t kFieldRoom = 8;

using Record = std::vector<std::uint8_t>;

// Values around every width's sign and ends, few enough to repeat often.
Record RandomRecord(const std::vector<Column>& columns, std::mt19937& random) {
  // Only the first `size` bytes of a value are copied, so on a little-endian machine narrow
  // columns see truncated numbers: 0x80 is -128 in a signed byte, and 0x8000 becomes 0 there. This
  // produces the ties the test needs.
  static const std::int64_t kValues[] = {0,      1,      2,          -1,          -2,
                                         0x7F,   0x80,   0x7FFF,     0x8000,      0x7FFFFFFF,
                                         INT64_C(0x80000000), INT64_MAX, INT64_MIN};
  Record record(kFieldsAt + kFieldRoom * columns.size(), 0);
  for (std::size_t n = 0; n < columns.size(); ++n) {
    // About one field in five is NULL. Its bytes stay zero, so only the bit in the bitmap tells it
    // from a stored 0.
    if (random() % 5 == 0) {
      SetNullBit(true, static_cast<std::int64_t>(n), record.data());
      continue;
    }
    const std::int64_t value = kValues[random() % std::size(kValues)];
    std::memcpy(record.data() + kFieldsAt + kFieldRoom * n, &value, static_cast<std::size_t>(columns[n].size));
  }
  return record;
}

// Compares instead of subtracting, since an unsigned difference would wrap and lose its sign.
int Sign(std::uint64_t a, std::uint64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

TEST(KeyOrderPrefixTest, DifferingPrefixesOrderAsTheKeysAndEqualOnesMeanEqualLeadingColumns) {
  struct Case {
    const char* what;
    std::vector<Column> columns;
    std::int32_t prefix_columns;  // the leading columns the prefix covers
  };
  // Two 4-byte columns cannot both be covered: each has 2^32 values and NULL besides, more pairs
  // than 64 bits can number. A column that cannot be taken in ends the prefix, even if a later one
  // would fit, as the 1-byte integer behind the float shows.
  const Case cases[] = {
      {"integer", {{kBaseInt32, 4, false}}, 1},
      {"integer descending", {{kBaseInt32, 4, true}}, 1},
      {"small widths and a boolean", {{kBaseInt8, 1, false}, {kBaseUInt16, 2, true}, {kBaseLogical, 2, false}}, 3},
      {"date, time, unsigned", {{kBaseDate, 4, true}, {kBaseUInt32, 4, false}}, 1},
      {"short integers", {{kBaseInt16, 2, false}, {kBaseUInt8, 1, true}, {kBaseInt16, 2, true}}, 3},
      {"two integers: the second does not fit", {{kBaseInt32, 4, true}, {kBaseInt32, 4, false}}, 1},
      {"a wide integer ends it", {{kBaseTime, 4, false}, {kBaseInt64, 8, false}}, 1},
      {"a float ends it", {{kBaseUInt8, 1, false}, {kBaseFloat, 8, false}, {kBaseInt8, 1, false}}, 1},
      {"a wide integer first", {{kBaseInt64, 8, false}}, 0},
  };
  // A fixed seed makes every run use the same records, so a failing pair can be found again by its
  // indexes.
  std::mt19937 random(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TQBXBTreeKeyRef keys;
    for (std::size_t n = 0; n < c.columns.size(); ++n) {
      const Column& column = c.columns[n];
      // The offsets must match those RandomRecord writes to, because OfRecord and MakeKey both
      // read the raw record through this description.
      keys.AddColumn(kFieldsAt + kFieldRoom * static_cast<std::int32_t>(n), static_cast<std::int32_t>(n),
                     column.size, column.type, column.descending, false);
    }
    const TQBXKeyOrderPrefix prefix(keys);
    EXPECT_EQ(prefix.Empty(), c.prefix_columns == 0);
    EXPECT_EQ(prefix.Whole(), c.prefix_columns == keys.GetColumnCount());
    if (prefix.Empty()) continue;
    std::vector<Record> records;
    std::vector<Record> made;
    for (int i = 0; i < 60; ++i) {
      records.push_back(RandomRecord(c.columns, random));
      made.emplace_back(static_cast<std::size_t>(keys.GetKeySize()));
      keys.MakeKey(records.back().data(), made.back().data());
    }
    // Every ordered pair is tried, a record with itself included: 3600 pairs for each case that
    // has a prefix.
    for (std::size_t a = 0; a < records.size(); ++a) {
      for (std::size_t b = 0; b < records.size(); ++b) {
        const int order = Sign(prefix.OfRecord(records[a].data()), prefix.OfRecord(records[b].data()));
        // Has to come before the scope below, which limits the same key description to the leading
        // columns until the end of this pass.
        const int whole = keys.CompareKeys(made[a].data(), made[b].data());
        CompareColumnScope leading(keys, c.prefix_columns);
        const int of_leading = keys.CompareKeys(made[a].data(), made[b].data());
        ASSERT_EQ(order, of_leading) << "records " << a << " and " << b;
        // Equal prefixes say nothing about the columns behind them, so only a difference can be
        // held against the whole key.
        if (order != 0) {
          ASSERT_EQ(order, whole) << "records " << a << " and " << b;
        }
      }
    }
  }
}

}  // namespace
}  // namespace qbx::testing
