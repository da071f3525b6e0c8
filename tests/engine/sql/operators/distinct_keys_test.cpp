// The keys DISTINCT and the set operations keep, against a model that
// compares every pair of keys as the engine's values compare: texts equal to
// the collation but not in their bytes, a case apart or not, integers of
// several widths, floats (0 and -0), NULLs, each in any order of arrival and
// in key order.
#include "engine/sql/operators/distinct_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/values/variant.h"

namespace qbx {
namespace {

// A text column and a number column; the values each may hold.
const std::vector<std::function<void(TQBXVariant&)>> kTexts = {
    [](TQBXVariant& v) { v.Clear(kBaseString); },
    [](TQBXVariant& v) { v.SetAsString("a"); },
    [](TQBXVariant& v) { v.SetAsString("A"); },
    [](TQBXVariant& v) { v.SetAsString("b"); },
    [](TQBXVariant& v) { v.SetAsString("a\x01"); },         // a control character the collation passes over
    [](TQBXVariant& v) { v.SetAsString("caf\xC3\xA9"); },   // composed accent
    [](TQBXVariant& v) { v.SetAsString("cafe\xCC\x81"); },  // decomposed: the same text
    [](TQBXVariant& v) { v.SetAsString("CAFE\xCC\x81"); },
    [](TQBXVariant& v) { v.SetAsString(""); },
};
const std::vector<std::function<void(TQBXVariant&)>> kNumbers = {
    [](TQBXVariant& v) { v.Clear(kBaseInt32); },
    [](TQBXVariant& v) { v.SetAsInteger(1); },
    [](TQBXVariant& v) { v.SetAsSmallInt(1); },
    [](TQBXVariant& v) { v.SetAsDouble(1.0); },
    [](TQBXVariant& v) { v.SetAsInteger(0); },
    [](TQBXVariant& v) { v.SetAsDouble(-0.0); },
    [](TQBXVariant& v) { v.SetAsDouble(0.0); },
    [](TQBXVariant& v) { v.SetAsLargeInt(5'000'000'000); },
    [](TQBXVariant& v) { v.SetAsByte(2); },
    [](TQBXVariant& v) { v.SetAsDouble(2.5); },
};

// Keys as values, and the model's comparison of two of them.
struct ModelKey {
  std::deque<TQBXVariant> values;
  TQBXDistinctKeys::Key Held() const {
    TQBXDistinctKeys::Key key;
    for (const TQBXVariant& value : values) key.push_back(held_row::Of(value));
    return key;
  }
};

int ModelCompare(const ModelKey& a, const ModelKey& b, const std::vector<bool>& case_insensitive) {
  for (std::size_t i = 0; i < a.values.size(); ++i) {
    const std::uint8_t order = a.values[i].Compare(b.values[i], {.case_insensitive = case_insensitive[i]});
    if (order == kCompareLess) return -1;
    if (order == kCompareGreater) return 1;
  }
  return 0;
}

// count keys drawn at random from the columns chosen (0: text, 1: number).
std::vector<ModelKey> RandomKeys(std::mt19937& random, const std::vector<int>& columns, int count) {
  std::vector<ModelKey> keys(static_cast<std::size_t>(count));
  for (ModelKey& key : keys) {
    for (const int column : columns) {
      const auto& choices = column == 0 ? kTexts : kNumbers;
      key.values.emplace_back();
      choices[random() % choices.size()](key.values.back());
    }
  }
  return keys;
}

struct Shape {
  const char* name;
  std::vector<int> columns;
  std::vector<bool> case_insensitive;
};

const std::vector<Shape> kShapes = {
    {"text", {0}, {false}},
    {"text without case", {0}, {true}},
    {"number", {1}, {false}},
    {"text and number", {0, 1}, {false, false}},
    {"number and text without case", {1, 0}, {false, true}},
};

TEST(DistinctKeysTest, AnyOrderKeepsOneKeyPerValueAndCountsItsRows) {
  std::mt19937 random(17);
  for (const Shape& shape : kShapes) {
    for (int round = 0; round < 30; ++round) {
      SCOPED_TRACE(std::string(shape.name) + " round " + std::to_string(round));
      const std::vector<ModelKey> keys = RandomKeys(random, shape.columns, 40);
      TQBXDistinctKeys distinct(shape.case_insensitive, TQBXKeyArrival::kAnyOrder);
      TQBXDistinctKeys counted(shape.case_insensitive, TQBXKeyArrival::kAnyOrder);
      for (std::size_t i = 0; i < keys.size(); ++i) {
        bool seen = false;
        std::int64_t equal_before = 0;
        for (std::size_t j = 0; j < i; ++j) {
          if (ModelCompare(keys[i], keys[j], shape.case_insensitive) == 0) {
            seen = true;
            ++equal_before;
          }
        }
        ASSERT_EQ(distinct.AddIfNew(keys[i].Held()), !seen) << "key " << i;
        // A lookup finds the rows counted so far under an equal key.
        std::int64_t* found = counted.Find(keys[i].Held());
        ASSERT_EQ(found == nullptr ? 0 : *found, equal_before) << "key " << i;
        ++counted.CountOf(keys[i].Held());
      }
    }
  }
}

TEST(DistinctKeysTest, KeyOrderTellsEachKeyFromTheOneBefore) {
  std::mt19937 random(23);
  for (const Shape& shape : kShapes) {
    for (int round = 0; round < 30; ++round) {
      SCOPED_TRACE(std::string(shape.name) + " round " + std::to_string(round));
      std::vector<ModelKey> keys = RandomKeys(random, shape.columns, 40);
      std::stable_sort(keys.begin(), keys.end(), [&](const ModelKey& a, const ModelKey& b) {
        return ModelCompare(a, b, shape.case_insensitive) < 0;
      });
      TQBXDistinctKeys distinct(shape.case_insensitive, TQBXKeyArrival::kKeyOrder);
      for (std::size_t i = 0; i < keys.size(); ++i) {
        const bool is_new = i == 0 || ModelCompare(keys[i], keys[i - 1], shape.case_insensitive) != 0;
        ASSERT_EQ(distinct.AddIfNew(keys[i].Held()), is_new) << "key " << i;
      }
    }
  }
}

// Keys read one after another into the same record buffer, as a walk over
// a table reads them: a text kept is the key's own copy, not the buffer's
// bytes of a later row. Texts share their first bytes and differ past them,
// so that only a comparison of the whole text tells them apart.
TEST(DistinctKeysTest, KeysReadIntoOneReusedBufferAreToldApartByTheirWholeText) {
  struct Step {
    const char* text;
    bool new_with_case;     // compared with regard to case
    bool new_without_case;  // ... and without
  };
  const std::vector<Step> steps = {
      {"Northampton-East", true, true},  {"Northampton-West", true, true},
      {"Northampton-East", false, false}, {"NORTHAMPTON-EAST", true, false},
      {"Northampton-West", false, false}, {"Northampton", true, true},
      {"Northampton-West", false, false}, {"northampton", true, false},
  };
  for (const bool case_insensitive : {false, true}) {
    SCOPED_TRACE(case_insensitive ? "without case" : "with case");
    TQBXDistinctKeys distinct({case_insensitive}, TQBXKeyArrival::kAnyOrder);
    std::array<char, 32> record{};
    for (std::size_t i = 0; i < steps.size(); ++i) {
      record.fill('\x7f');  // what follows the terminator is never read
      std::memcpy(record.data(), steps[i].text, std::strlen(steps[i].text) + 1);
      const TQBXDistinctKeys::Key key = {
          {reinterpret_cast<const std::uint8_t*>(record.data()), static_cast<std::int32_t>(record.size()),
           kBaseString}};
      EXPECT_EQ(distinct.AddIfNew(key), case_insensitive ? steps[i].new_without_case : steps[i].new_with_case)
          << "step " << i << " " << steps[i].text;
    }
  }
}

// A result's worth of keys of an integer and a text, NULLs among both,
// arriving shuffled and each several times: every key is new once, however
// many keys the table has grown past, and a repeat is told apart from keys
// of the same text or the same number.
TEST(DistinctKeysTest, ManyKeysEachNewOnceWhereverTheirRepeatsCome) {
  constexpr int kValues = 6'000;
  std::vector<int> arrivals;
  for (int repeat = 0; repeat < 3; ++repeat) {
    for (int n = 0; n < kValues; ++n) arrivals.push_back(n);
  }
  std::mt19937 random(31);
  std::shuffle(arrivals.begin(), arrivals.end(), random);
  // n's key: NULL for every 97th number, NULL for every 89th text; the
  // texts repeat every 977 numbers, so neither column alone tells keys apart.
  auto model_key = [](int n) {
    ModelKey key;
    key.values.emplace_back();
    if (n % 97 == 0) {
      key.values.back().Clear(kBaseInt32);
    } else {
      key.values.back().SetAsInteger(n);
    }
    key.values.emplace_back();
    if (n % 89 == 0) {
      key.values.back().Clear(kBaseString);
    } else {
      key.values.back().SetAsString("y" + std::to_string(n % 977));
    }
    return key;
  };
  TQBXDistinctKeys distinct({false, false}, TQBXKeyArrival::kAnyOrder);
  std::vector<bool> seen(kValues, false);
  // Keys with NULL in both columns are one value.
  bool seen_both_null = false;
  for (std::size_t i = 0; i < arrivals.size(); ++i) {
    const int n = arrivals[i];
    const bool both_null = n % 97 == 0 && n % 89 == 0;
    const bool expect_new = both_null ? !seen_both_null : !seen[static_cast<std::size_t>(n)];
    ASSERT_EQ(distinct.AddIfNew(model_key(n).Held()), expect_new) << "arrival " << i << " of " << n;
    seen[static_cast<std::size_t>(n)] = true;
    seen_both_null = seen_both_null || both_null;
  }
}

}  // namespace
}  // namespace qbx
