// Model-based test of the B-tree: random inserts, deletes and seeks checked
// against a std::multimap after every step, on tiny pages so that splits,
// merges, one-entry nodes and exactly full siblings happen all the time.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/support/btree_test_support.h"

namespace qbx::testing {
namespace {

struct ModelConfig {
  const char* name;
  std::vector<ColumnLayout> columns;
  std::uint16_t page_size;
  int distinct_values;  // per column, so duplicates are many
  int null_percent;     // chance of a NULL part
  int steps;
  KeyWidth width = KeyWidth::kFull;
};

void PrintTo(const ModelConfig& config, std::ostream* out) { *out << config.name; }

const char* const kWords[] = {"a", "A", "b", "B", "ab", "Ab", "AB", "abc", "ba", "Ba",
                              "c", "C", "cat", "Cat", "dog", "DOG", "e", "zz"};

class ModelTest : public ::testing::TestWithParam<ModelConfig> {
 protected:
  struct KeyLess {
    const TQBXBTreeKeyRef* keys;
    bool operator()(const Bytes& a, const Bytes& b) const {
      return keys->CompareKeys(a.data(), b.data()) < 0;
    }
  };
  using Model = std::multimap<Bytes, Bytes, KeyLess>;

  Bytes RandomRecord(std::mt19937& random) {
    const ModelConfig& config = GetParam();
    Bytes record = table_.NewRecord();
    for (std::size_t n = 0; n < config.columns.size(); ++n) {
      if (static_cast<int>(random() % 100) < config.null_percent) {
        table_.SetNull(record, n);
        continue;
      }
      const int value = static_cast<int>(random() % config.distinct_values);
      if (IsStringBaseType(config.columns[n].type)) {
        table_.SetText(record, n, kWords[value % std::size(kWords)]);
      } else {
        table_.SetInt(record, n, value - config.distinct_values / 2);  // negatives too
      }
    }
    return record;
  }

  // After the insert of key i of count: commits every few keys, and checks
  // the tree against the model every few keys and after the last.
  void CommitAndCheckNowAndThen(const Model& model, std::size_t i, std::size_t count) {
    if (i % 7 == 0) tree_.pages.CommitSessionPages(TreeUnderTest::kSession);
    if (i % 5 == 0 || i + 1 == count) {
      ASSERT_NO_FATAL_FAILURE(CheckAgainst(model)) << "after key " << i;
    }
  }

  // The keys of up to 800 random records in index order, equal keys as they came.
  std::vector<Bytes> KeysInOrder(std::mt19937& random) {
    const int count = std::min(GetParam().steps, 800);
    std::vector<Bytes> keys;
    for (int i = 0; i < count; ++i) keys.push_back(tree_.KeyOf(RandomRecord(random)));
    std::stable_sort(keys.begin(), keys.end(), [this](const Bytes& a, const Bytes& b) {
      return tree_.keys.CompareKeys(a.data(), b.data()) < 0;
    });
    return keys;
  }

  bool Meets(const Bytes& entry, SearchCondition condition, const Bytes& key) const {
    const int c = tree_.keys.CompareKeys(entry.data(), key.data());
    bool meets = false;
    switch (condition) {
      case SearchCondition::kEqual: meets = c == 0; break;
      case SearchCondition::kLess: meets = c < 0; break;
      case SearchCondition::kGreater: meets = c > 0; break;
      case SearchCondition::kLessOrEqual: meets = c <= 0; break;
      case SearchCondition::kGreaterOrEqual: meets = c >= 0; break;
      default: meets = true;
    }
    return meets;
  }

  // Seeks in both directions and walks the range, comparing with the model.
  void CheckSeek(const Model& model, const Bytes& key, SearchCondition condition, bool forward,
                 std::int32_t columns) {
    CompareColumnScope scope(tree_.keys, columns);
    std::vector<const Bytes*> expected;
    for (const auto& [entry_key, reference] : model) {
      if (Meets(entry_key, condition, key)) expected.push_back(&entry_key);
    }
    TQBXKeyPath path;
    const bool found = tree_.ops.Seek(tree_.root, forward, path, condition, key.data());
    ASSERT_EQ(found, !expected.empty()) << "condition " << static_cast<int>(condition) << " forward " << forward;
    if (!found) return;
    Bytes entry(tree_.keys.GetKeySize());
    tree_.ops.ReadKey(path, entry.data());
    const Bytes& first = forward ? *expected.front() : *expected.back();
    ASSERT_EQ(tree_.keys.CompareKeys(entry.data(), first.data()), 0)
        << "seek landed on the wrong key, condition " << static_cast<int>(condition);
    std::size_t seen = 1;
    while (forward ? tree_.ops.NextKeyPath(path) : tree_.ops.PriorKeyPath(path)) {
      tree_.ops.ReadKey(path, entry.data());
      if (!Meets(entry, condition, key)) break;
      ++seen;
    }
    EXPECT_EQ(seen, expected.size()) << "range size, condition " << static_cast<int>(condition);
  }

  void CheckAgainst(const Model& model) {
    TreeChecker checker(tree_);
    TreeShape shape = checker.Check();
    deepest_ = std::max(deepest_, shape.levels);
    ASSERT_EQ(shape.entries.size(), model.size());
    // Same keys in the same order; references match run by run.
    auto sorted_model = std::vector<std::pair<Bytes, Bytes>>(model.begin(), model.end());
    auto by_key_then_ref = [this](const auto& a, const auto& b) {
      const int c = tree_.keys.CompareKeys(a.first.data(), b.first.data());
      return c != 0 ? c < 0 : a.second < b.second;
    };
    std::sort(sorted_model.begin(), sorted_model.end(), by_key_then_ref);
    auto tree_entries = shape.entries;
    std::stable_sort(tree_entries.begin(), tree_entries.end(), by_key_then_ref);
    ASSERT_TRUE(tree_entries == sorted_model) << "tree entries differ from the model";

    // The leaf chain read through key paths gives the same sequence.
    TQBXKeyPath path;
    std::size_t i = 0;
    Bytes reference(6);
    for (bool more = tree_.ops.First(tree_.root, path); more; more = tree_.ops.NextKeyPath(path)) {
      ASSERT_LT(i, shape.entries.size());
      tree_.ops.ReadReference(path, reference.data());
      ASSERT_EQ(reference, shape.entries[i].second) << "forward walk at " << i;
      ++i;
    }
    ASSERT_EQ(i, shape.entries.size());
    for (bool more = tree_.ops.Last(tree_.root, path); more; more = tree_.ops.PriorKeyPath(path)) {
      ASSERT_GT(i, 0u);
      --i;
      tree_.ops.ReadReference(path, reference.data());
      ASSERT_EQ(reference, shape.entries[i].second) << "backward walk at " << i;
    }
    ASSERT_EQ(i, 0u);
  }

  std::int32_t deepest_ = 0;  // most levels the tree had
  ColumnTable table_{GetParam().columns};
  TreeUnderTest tree_{table_, GetParam().page_size, GetParam().width};
};

TEST_P(ModelTest, RandomInsertsDeletesAndSeeksMatchTheModel) {
  const ModelConfig& config = GetParam();
  std::mt19937 random(12345);
  Model model(KeyLess{&tree_.keys});
  std::uint32_t serial = 0;
  const std::int32_t root = tree_.root;
  const std::int32_t columns = static_cast<std::int32_t>(config.columns.size());

  auto step = [&](bool insert) {
    if (insert || model.empty()) {
      const Bytes key = tree_.KeyOf(RandomRecord(random));
      const Bytes reference = Reference(++serial);
      TQBXKeyPath path;
      tree_.ops.InsertKey(tree_.root, key.data(), path, reference.data());
      model.emplace(key, reference);
    } else {
      auto victim = model.begin();
      std::advance(victim, random() % model.size());
      TQBXKeyPath path;
      ASSERT_TRUE(tree_.ops.FindKeyPath(tree_.root, victim->first.data(), path, victim->second.data()));
      ASSERT_TRUE(tree_.ops.DeleteKey(tree_.root, victim->first.data(), path, victim->second.data()));
      ASSERT_FALSE(tree_.ops.FindKeyPath(tree_.root, victim->first.data(), path, victim->second.data()));
      model.erase(victim);
    }
  };

  for (int i = 0; i < config.steps; ++i) {
    // Grow, shrink, grow again: merges need a shrinking tree.
    const int phase = (i * 3) / config.steps;
    const int insert_percent = phase == 1 ? 35 : 65;
    ASSERT_NO_FATAL_FAILURE(step(static_cast<int>(random() % 100) < insert_percent));
    ASSERT_EQ(tree_.root, root) << "the root keeps its page number";
    if (i % 7 == 0) tree_.pages.CommitSessionPages(TreeUnderTest::kSession);
    ASSERT_NO_FATAL_FAILURE(CheckAgainst(model)) << "after step " << i;
    const Bytes key = tree_.KeyOf(RandomRecord(random));
    const auto condition = static_cast<SearchCondition>(1 + random() % 5);  // kEqual .. kGreaterOrEqual
    const std::int32_t compared = 1 + static_cast<std::int32_t>(random() % columns);
    ASSERT_NO_FATAL_FAILURE(CheckSeek(model, key, condition, true, compared));
    ASSERT_NO_FATAL_FAILURE(CheckSeek(model, key, condition, false, compared));
  }

  EXPECT_GE(deepest_, 4) << "the workload must build a deep tree";
  EXPECT_GT(tree_.pages.frees, 20) << "the workload must merge pages";

  // Empty the tree completely: only the root (and at most one lone child
  // per level) may be left, holding nothing.
  while (!model.empty()) ASSERT_NO_FATAL_FAILURE(step(false));
  ASSERT_NO_FATAL_FAILURE(CheckAgainst(model));
  TQBXKeyPath path;
  EXPECT_FALSE(tree_.ops.First(tree_.root, path));
  EXPECT_FALSE(tree_.ops.Seek(tree_.root, false, path, SearchCondition::kNone, nullptr));
  tree_.pages.CommitSessionPages(TreeUnderTest::kSession);
}

TEST_P(ModelTest, KeyChangesNearAndFarMatchTheModel) {
  std::mt19937 random(4242);
  Model model(KeyLess{&tree_.keys});
  std::uint32_t serial = 0;
  auto insert = [&] {
    const Bytes key = tree_.KeyOf(RandomRecord(random));
    const Bytes reference = Reference(++serial);
    TQBXKeyPath path;
    tree_.ops.InsertKey(tree_.root, key.data(), path, reference.data());
    model.emplace(key, reference);
  };
  for (int i = 0; i < 150; ++i) insert();
  for (int i = 0; i < 600; ++i) {
    auto victim = model.begin();
    std::advance(victim, random() % model.size());
    // A near key is a neighbour's, which mostly lies on the same leaf (at
    // its ends too); a far one is anywhere.
    Bytes key;
    const int kind = static_cast<int>(random() % 3);
    if (kind == 0 && std::next(victim) != model.end()) {
      key = std::next(victim)->first;
    } else if (kind == 1 && victim != model.begin()) {
      key = std::prev(victim)->first;
    } else {
      key = tree_.KeyOf(RandomRecord(random));
    }
    if (tree_.keys.CompareKeys(key.data(), victim->first.data()) == 0) continue;
    const Bytes reference = victim->second;
    TQBXKeyPath path;
    ASSERT_TRUE(tree_.ops.UpdateKey(tree_.root, victim->first.data(), key.data(), path, reference.data()));
    ASSERT_FALSE(tree_.ops.FindKeyPath(tree_.root, victim->first.data(), path, reference.data()));
    ASSERT_TRUE(tree_.ops.FindKeyPath(tree_.root, key.data(), path, reference.data()));
    model.erase(victim);
    model.emplace(key, reference);
    if (i % 5 == 0) insert();
    if (i % 7 == 0) tree_.pages.CommitSessionPages(TreeUnderTest::kSession);
    ASSERT_NO_FATAL_FAILURE(CheckAgainst(model)) << "after change " << i;
  }
  // An entry that is not there is reported, and nothing moves.
  const Bytes missing = Reference(++serial);
  const Bytes key = model.begin()->first;
  TQBXKeyPath path;
  EXPECT_FALSE(tree_.ops.UpdateKey(tree_.root, key.data(), std::prev(model.end())->first.data(), path,
                                   missing.data()));
  ASSERT_NO_FATAL_FAILURE(CheckAgainst(model));
  tree_.pages.CommitSessionPages(TreeUnderTest::kSession);
}

TEST_P(ModelTest, RollbackRestoresTheCommittedTree) {
  std::mt19937 random(777);
  Model model(KeyLess{&tree_.keys});
  std::uint32_t serial = 0;
  auto insert = [&](Model* into) {
    const Bytes key = tree_.KeyOf(RandomRecord(random));
    const Bytes reference = Reference(++serial);
    TQBXKeyPath path;
    tree_.ops.InsertKey(tree_.root, key.data(), path, reference.data());
    if (into) into->emplace(key, reference);
  };
  for (int i = 0; i < 120; ++i) insert(&model);
  tree_.pages.CommitSessionPages(TreeUnderTest::kSession);
  const std::size_t pages_before = tree_.pages.PagesInUse();

  for (int i = 0; i < 80; ++i) insert(nullptr);
  int deleted = 0;
  for (auto it = model.begin(); it != model.end() && deleted < 60; ++it, ++deleted) {
    TQBXKeyPath path;
    ASSERT_TRUE(tree_.ops.DeleteKey(tree_.root, it->first.data(), path, it->second.data()));
  }
  tree_.pages.RollbackSessionPages(TreeUnderTest::kSession);

  EXPECT_EQ(tree_.pages.PagesInUse(), pages_before) << "new pages go back to the store";
  ASSERT_NO_FATAL_FAILURE(CheckAgainst(model));
}

// Keys that come in order (records sorted by the index, each with a newer
// reference) go last by AppendKey, without a search; a key taken from
// earlier in the order is refused and left to InsertKey, and so is any key
// while the last entries are being deleted. Either way the tree holds what
// the model holds, and InsertedLast says which inserts went last.
TEST_P(ModelTest, KeysInOrderAreAppendedLastAndOthersLeftToInsert) {
  const ModelConfig& config = GetParam();
  std::mt19937 random(4242);
  const std::vector<Bytes> keys = KeysInOrder(random);
  Model model(KeyLess{&tree_.keys});
  std::uint32_t serial = 0;
  int appended_count = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const Bytes& key = i % 10 == 9 ? keys[random() % (i + 1)] : keys[i];
    const Bytes reference = Reference(++serial);
    // A newer reference puts an equal key after the ones there.
    const bool goes_last =
        model.empty() || tree_.keys.CompareKeys(key.data(), model.rbegin()->first.data()) >= 0;
    TQBXKeyPath path;
    const bool appended = tree_.ops.AppendKey(tree_.root, key.data(), path, reference.data());
    // Only a leaf that must widen first leaves a key that goes last to InsertKey.
    if (appended || config.width == KeyWidth::kFull) {
      ASSERT_EQ(appended, goes_last && !model.empty()) << "key " << i;
    }
    if (!appended) tree_.ops.InsertKey(tree_.root, key.data(), path, reference.data());
    EXPECT_EQ(tree_.ops.InsertedLast(), goes_last) << "key " << i;
    appended_count += appended ? 1 : 0;
    model.emplace(key, reference);
    if (i % 16 == 15) {
      // The last entry goes: the next keys go last after a delete there.
      auto last = std::prev(model.end());
      ASSERT_TRUE(tree_.ops.DeleteKey(tree_.root, last->first.data(), path, last->second.data()));
      model.erase(last);
    }
    ASSERT_NO_FATAL_FAILURE(CommitAndCheckNowAndThen(model, i, keys.size()));
  }
  EXPECT_GE(deepest_, 4) << "appends must split pages on every level";
  EXPECT_GT(appended_count, static_cast<int>(keys.size() / 2));
  tree_.pages.CommitSessionPages(TreeUnderTest::kSession);
}

// The leaf that ends the index, kept with the nodes above it (LastLeaf)
// from the insert before, takes the next key by AppendKeyAt without a
// descent when that key sorts after the last entry: keys in order, and an
// equal key with a newer reference. A key out of order after an in-order
// run, or an equal key with an older reference, is refused there and goes
// in the usual way; after a split no leaf is kept. Whatever is kept is the
// leaf that ends the index, and the tree holds what the model holds.
TEST_P(ModelTest, KeptLastLeafTakesOnlyKeysThatGoLast) {
  const ModelConfig& config = GetParam();
  std::mt19937 random(977);
  const std::vector<Bytes> keys = KeysInOrder(random);
  Model model(KeyLess{&tree_.keys});
  // Newer references count up from here, older ones down: an older one
  // sorts before every reference in the tree.
  std::uint32_t newer = 10'000;
  std::uint32_t older = 10'000;
  std::int32_t kept_leaf = -1;
  TQBXKeyPath kept_path;
  int appended_at_kept_leaf = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const bool out_of_order = i % 10 == 9;
    const bool older_equal = i % 10 == 4 && !model.empty();
    const Bytes last_key = model.empty() ? Bytes() : std::prev(model.end())->first;
    const Bytes key = out_of_order ? keys[random() % (i + 1)] : older_equal ? last_key : keys[i];
    const Bytes reference = Reference(older_equal ? --older : ++newer);
    const int order = model.empty() ? 1 : tree_.keys.CompareKeys(key.data(), last_key.data());
    const bool goes_last = order > 0 || (order == 0 && !older_equal);
    TQBXKeyPath path = kept_path;
    bool appended = false;
    if (kept_leaf != -1) {
      appended = tree_.ops.AppendKeyAt(kept_leaf, key.data(), path, reference.data());
      // Only a leaf that must widen first leaves a key that goes last to InsertKey.
      if (appended || config.width == KeyWidth::kFull) {
        ASSERT_EQ(appended, goes_last) << "key " << i;
      }
      appended_at_kept_leaf += appended ? 1 : 0;
    }
    if (!appended) tree_.ops.InsertKey(tree_.root, key.data(), path, reference.data());
    EXPECT_EQ(tree_.ops.InsertedLast(), goes_last) << "key " << i;
    model.emplace(key, reference);
    kept_leaf = tree_.ops.LastLeaf();
    if (kept_leaf != -1) {
      TQBXKeyPath last;
      ASSERT_TRUE(tree_.ops.Last(tree_.root, last));
      ASSERT_EQ(kept_leaf, last.Last().page_no) << "key " << i << ": the kept leaf must end the index";
    }
    kept_path = path;
    ASSERT_NO_FATAL_FAILURE(CommitAndCheckNowAndThen(model, i, keys.size()));
  }
  EXPECT_GE(deepest_, 4) << "appends must split pages on every level";
  // Pages of a few entries split every few keys, and each split forgets the leaf.
  EXPECT_GT(appended_at_kept_leaf, static_cast<int>(keys.size() / 4));
  tree_.pages.CommitSessionPages(TreeUnderTest::kSession);
}

std::string ConfigName(const ::testing::TestParamInfo<ModelConfig>& info) {
  return info.param.name;
}

// Page sizes hold 4 to 6 full-width entries per page. Narrowed leaves hold
// more, and keys of every stored width (zero, small, negative, NULL, short
// and long texts) meet on them, so leaves widen and split to widen.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ModelTest,
    ::testing::Values(
        ModelConfig{"AscendingInt", {{kBaseInt32, 4}}, 18 + 5 * 11, 40, 0, 1200},
        ModelConfig{"AscendingIntWithNulls", {{kBaseInt32, 4}}, 18 + 5 * 11, 12, 15, 900},
        ModelConfig{"DescendingIntWithNulls", {{kBaseInt32, 4, true}}, 18 + 4 * 11, 12, 15, 900},
        ModelConfig{"ExactFitPages", {{kBaseInt16, 2}}, 18 + 4 * 9, 6, 0, 900},
        ModelConfig{"TwoColumnsMixedOrder",
                    {{kBaseInt16, 2}, {kBaseInt32, 4, true}}, 18 + 5 * 14, 5, 10, 900},
        ModelConfig{"CaseInsensitiveText",
                    {{kBaseString, 5, false, true}}, 18 + 4 * 12, 18, 5, 900},
        ModelConfig{"TextThenDescendingInt",
                    {{kBaseChar, 5, false, true}, {kBaseInt8, 1, true}}, 18 + 4 * 14, 18, 10, 700},
        ModelConfig{"NarrowedInt", {{kBaseInt32, 4}}, 18 + 5 * 11, 40, 5, 1500, KeyWidth::kNarrowed},
        ModelConfig{"NarrowedDescendingIntWithNulls",
                    {{kBaseInt32, 4, true}}, 18 + 4 * 11, 12, 15, 1200, KeyWidth::kNarrowed},
        ModelConfig{"NarrowedText", {{kBaseString, 5, false, true}}, 18 + 4 * 12, 18, 5, 1200, KeyWidth::kNarrowed},
        ModelConfig{"NarrowedTwoColumns",
                    {{kBaseInt16, 2}, {kBaseInt32, 4, true}}, 18 + 5 * 14, 5, 10, 1200, KeyWidth::kNarrowed}),
    ConfigName);

}  // namespace
}  // namespace qbx::testing
