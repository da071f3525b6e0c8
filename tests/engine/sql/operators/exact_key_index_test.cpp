#include "engine/sql/operators/exact_key_index.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace qbx {
namespace {

// Random keys (the empty one, keys sharing prefixes, keys holding zero
// bytes, enough of them to grow the table many times) answer as a map of
// the same keys does, both for keys stored and keys never stored.
TEST(ExactKeyIndexTest, AnswersAsAMapOfTheSameKeys) {
  std::mt19937 random(5);
  std::uniform_int_distribution<int> length(0, 12);
  std::uniform_int_distribution<int> byte(0, 3);  // few letters: many near misses
  auto random_key = [&] {
    std::string key(static_cast<std::size_t>(length(random)), '\0');
    for (char& c : key) c = static_cast<char>(byte(random));
    return key;
  };
  TQBXExactKeyIndex<int> index;
  std::unordered_map<std::string, int*> model;
  std::vector<std::unique_ptr<int>> entries;
  for (int step = 0; step < 3000; ++step) {
    const std::string key = random_key();
    SCOPED_TRACE(step);
    const auto known = model.find(key);
    ASSERT_EQ(index.Find(key), known == model.end() ? nullptr : known->second);
    if (known == model.end()) {
      entries.push_back(std::make_unique<int>(step));
      index.Add(key, entries.back().get());
      model.emplace(key, entries.back().get());
    }
  }
  for (const auto& [key, entry] : model) EXPECT_EQ(index.Find(key), entry);
  EXPECT_EQ(TQBXExactKeyIndex<int>().Find(""), nullptr);
}

// A result's worth of keys (as many as DISTINCT keeps for a large UNION),
// added with the hash the caller computed: each is found again, through
// either lookup, as its own entry after the table has grown many times,
// and keys never added (the numbers between) are not.
TEST(ExactKeyIndexTest, ManyKeysAddedByTheirHashAreFoundAfterGrowing) {
  constexpr int kKeys = 200'000;
  auto key_of = [](int n) { return std::string(reinterpret_cast<const char*>(&n), sizeof n); };
  TQBXExactKeyIndex<int> index;
  std::vector<int> entries(kKeys);
  for (int n = 0; n < kKeys; ++n) {
    const std::string key = key_of(2 * n);
    const std::size_t hash = TQBXExactKeyIndex<int>::HashOf(key);
    ASSERT_EQ(index.Find(key, hash), nullptr) << n;
    index.Add(key, hash, &entries[static_cast<std::size_t>(n)]);
  }
  for (int n = 0; n < kKeys; ++n) {
    const std::string key = key_of(2 * n);
    const int* entry = &entries[static_cast<std::size_t>(n)];
    ASSERT_EQ(index.Find(key), entry) << n;
    ASSERT_EQ(index.Find(key, TQBXExactKeyIndex<int>::HashOf(key)), entry) << n;
    ASSERT_EQ(index.Find(key_of(2 * n + 1)), nullptr) << n;
  }
}

// Keys whose hashes meet in the table: the same place with other tags, the
// same tag at other places, hashes told apart only by bits the table's
// growth moves from the tag into the key's number, and one hash shared by
// every key. Each key is found under its hash as its own entry across
// many growths and chunks of keys, and bytes never added are not, whichever
// of them the slots alone could not tell apart.
TEST(ExactKeyIndexTest, KeysWithMeetingHashesAreToldApartByTheirBytes) {
  struct Family {
    const char* name;
    std::size_t (*hash)(std::size_t n);
  };
  const std::vector<Family> families = {
      {"one place, tags apart", [](std::size_t n) { return n << 40; }},
      {"one tag, places apart", [](std::size_t n) { return n; }},
      {"apart in the tag's lowest bits", [](std::size_t n) { return n << 32; }},
      {"one hash", [](std::size_t) { return std::size_t{0x9e3779b97f4a7c15}; }},
  };
  constexpr std::size_t kKeys = 5'000;
  auto key_of = [](std::size_t n) { return "key-" + std::to_string(n); };
  for (const Family& family : families) {
    SCOPED_TRACE(family.name);
    TQBXExactKeyIndex<int> index;
    std::vector<int> entries(kKeys);
    for (std::size_t n = 0; n < kKeys; ++n) {
      ASSERT_EQ(index.Find(key_of(n), family.hash(n)), nullptr) << n;
      index.Add(key_of(n), family.hash(n), &entries[n]);
    }
    for (std::size_t n = 0; n < kKeys; ++n) {
      ASSERT_EQ(index.Find(key_of(n), family.hash(n)), &entries[n]) << n;
      ASSERT_EQ(index.Find(key_of(n + kKeys), family.hash(n)), nullptr) << n;
    }
  }
}

}  // namespace
}  // namespace qbx
