// Long runs of equal keys across many pages: entries stand in reference
// order, one record's entry is found by a short descent instead of a walk
// along the run, and trees whose runs are in any order (written before that
// order held) are still searched and changed correctly.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>

#include "tests/engine/support/btree_test_support.h"

namespace qbx::testing {
namespace {

struct RunConfig {
  const char* name;
  std::uint16_t page_size;
  int records;
  int distinct_values;  // value 0 takes about half of all records
};

void PrintTo(const RunConfig& config, std::ostream* out) { *out << config.name; }

class EqualKeyRunTest : public ::testing::TestWithParam<RunConfig> {
 protected:
  using Entry = std::pair<Bytes, Bytes>;  // (key, reference)

  Bytes KeyFor(int value) {
    Bytes record = table_.NewRecord();
    table_.SetInt(record, 0, value);
    return tree_.KeyOf(record);
  }

  // Records in shuffled reference order, half of them with key 0.
  std::vector<Entry> MakeEntries(std::mt19937& random) {
    std::vector<Entry> entries;
    for (int i = 0; i < GetParam().records; ++i) {
      const int value = random() % 2 == 0 ? 0 : static_cast<int>(random() % GetParam().distinct_values);
      entries.emplace_back(KeyFor(value), Reference(static_cast<std::uint32_t>(i + 1)));
    }
    std::shuffle(entries.begin(), entries.end(), random);
    return entries;
  }

  // The tree over MakeEntries' records, inserted in that order and committed.
  std::vector<Entry> BuildTree(std::mt19937& random) {
    std::vector<Entry> table = MakeEntries(random);
    for (const Entry& entry : table) Insert(entry);
    tree_.pages.CommitSessionPages(TreeUnderTest::kSession);
    return table;
  }

  // A new entry with key 0 in the table and the tree.
  void AddZeroKey(std::vector<Entry>& table, std::uint32_t serial) {
    table.emplace_back(KeyFor(0), Reference(serial));
    Insert(table.back());
  }

  void Insert(const Entry& entry) {
    TQBXKeyPath path;
    tree_.ops.InsertKey(tree_.root, entry.first.data(), path, entry.second.data());
  }

  // The tree holds exactly the table's entries, in key then reference order.
  void CheckHolds(std::vector<Entry> table) {
    TreeChecker checker(tree_);
    const TreeShape shape = checker.Check();
    std::sort(table.begin(), table.end(), [this](const Entry& a, const Entry& b) {
      const int c = tree_.keys.CompareKeys(a.first.data(), b.first.data());
      return c != 0 ? c < 0 : TQBXBTreePage::CompareReferences(a.second.data(), b.second.data()) < 0;
    });
    ASSERT_EQ(shape.entries.size(), table.size());
    ASSERT_TRUE(shape.entries == table) << "leaf order is not key, then reference";
  }

  // Gives the references of all entries with equal keys a new order, as a
  // tree written before the order held may have them.
  void ScrambleRuns(std::mt19937& random) {
    TreeChecker checker(tree_);
    const TreeShape shape = checker.Check();
    std::vector<Bytes> references;
    for (const Entry& entry : shape.entries) references.push_back(entry.second);
    std::size_t run_start = 0;
    for (std::size_t i = 1; i <= references.size(); ++i) {
      if (i == references.size() ||
          tree_.keys.CompareKeys(shape.entries[i].first.data(), shape.entries[run_start].first.data()) != 0) {
        std::shuffle(references.begin() + run_start, references.begin() + i, random);
        run_start = i;
      }
    }
    TQBXKeyPath path;
    std::size_t i = 0;
    for (bool more = tree_.ops.First(tree_.root, path); more; more = tree_.ops.NextKeyPath(path), ++i) {
      HeldBTreePage leaf(tree_.pages, tree_.pages.GetPage(TreeUnderTest::kSession, path.Last().page_no),
                         tree_.keys);
      std::memcpy(leaf->ReferenceAt(path.Last().entry), references[i].data(), 6);
      leaf->SetDirty(true);
    }
    tree_.pages.CommitSessionPages(TreeUnderTest::kSession);
  }

  ColumnTable table_{{{kBaseInt32, 4}}};
  TreeUnderTest tree_{table_, GetParam().page_size};
};

TEST_P(EqualKeyRunTest, InsertsAndDeletesInRandomOrderKeepTheIndexEqualToTheTable) {
  std::mt19937 random(4242);
  std::vector<Entry> table = BuildTree(random);
  ASSERT_NO_FATAL_FAILURE(CheckHolds(table));

  // Delete in random order, putting some back with new references.
  std::uint32_t serial = static_cast<std::uint32_t>(table.size());
  for (int round = 0; !table.empty(); ++round) {
    const std::size_t victim = random() % table.size();
    TQBXKeyPath path;
    ASSERT_TRUE(tree_.ops.FindKeyPath(tree_.root, table[victim].first.data(), path,
                                      table[victim].second.data()));
    Bytes reference(6);
    tree_.ops.ReadReference(path, reference.data());
    ASSERT_EQ(reference, table[victim].second);
    ASSERT_TRUE(tree_.ops.DeleteKey(tree_.root, table[victim].first.data(), path,
                                    table[victim].second.data()));
    ASSERT_FALSE(tree_.ops.FindKeyPath(tree_.root, table[victim].first.data(), path,
                                       table[victim].second.data()));
    table.erase(table.begin() + static_cast<std::ptrdiff_t>(victim));
    if (round % 5 == 0 && round < GetParam().records) {
      AddZeroKey(table, ++serial);
    }
    if (round % 97 == 0) {
      tree_.pages.CommitSessionPages(TreeUnderTest::kSession);
      ASSERT_NO_FATAL_FAILURE(CheckHolds(table)) << "after round " << round;
    }
  }
  ASSERT_NO_FATAL_FAILURE(CheckHolds(table));
  tree_.pages.CommitSessionPages(TreeUnderTest::kSession);
}

TEST_P(EqualKeyRunTest, RunsInAnyOrderAreStillFoundAndDeleted) {
  std::mt19937 random(99);
  std::vector<Entry> table = BuildTree(random);
  ASSERT_NO_FATAL_FAILURE(ScrambleRuns(random));

  // New entries go into the scrambled runs too.
  std::uint32_t serial = static_cast<std::uint32_t>(table.size());
  for (int i = 0; i < GetParam().records / 10; ++i) {
    AddZeroKey(table, ++serial);
  }
  std::shuffle(table.begin(), table.end(), random);
  for (const Entry& entry : table) {
    TQBXKeyPath path;
    ASSERT_TRUE(tree_.ops.FindKeyPath(tree_.root, entry.first.data(), path, entry.second.data()));
    Bytes reference(6);
    tree_.ops.ReadReference(path, reference.data());
    ASSERT_EQ(reference, entry.second);
  }
  while (!table.empty()) {
    TQBXKeyPath path;
    ASSERT_TRUE(tree_.ops.DeleteKey(tree_.root, table.back().first.data(), path, table.back().second.data()));
    table.pop_back();
  }
  TQBXKeyPath path;
  EXPECT_FALSE(tree_.ops.First(tree_.root, path));
  tree_.pages.CommitSessionPages(TreeUnderTest::kSession);
}

// Builds a run of key 0 over records whose references reference_of gives,
// inserted in shuffled order, and commits it.
std::vector<std::pair<Bytes, Bytes>> BuildZeroRun(TreeUnderTest& tree, Bytes zero_key, int records,
                                                 std::uint32_t (*reference_of)(int), std::mt19937& random) {
  std::vector<std::pair<Bytes, Bytes>> table;
  for (int i = 0; i < records; ++i) table.emplace_back(zero_key, Reference(reference_of(i)));
  std::shuffle(table.begin(), table.end(), random);
  for (const auto& entry : table) {
    TQBXKeyPath path;
    tree.ops.InsertKey(tree.root, entry.first.data(), path, entry.second.data());
  }
  tree.pages.CommitSessionPages(TreeUnderTest::kSession);
  return table;
}

// The most pages one of 20 lookups of random entries reads, each from a
// cold cache over a copy of the stored pages (every page it touches is read
// once from the store).
int MostColdReads(TreeUnderTest& tree, const std::vector<std::pair<Bytes, Bytes>>& table,
                  std::uint16_t page_size, std::mt19937& random) {
  int most = 0;
  for (int i = 0; i < 20; ++i) {
    FakePageManager cold(page_size);
    for (std::int32_t n = 0; n < tree.pages.GetPageCount(); ++n) {
      cold.StoredPage(n) = tree.pages.StoredPage(n);
    }
    BTreeOperations ops(cold, tree.keys, TreeUnderTest::kSession);
    const auto& entry = table[random() % table.size()];
    TQBXKeyPath path;
    EXPECT_TRUE(ops.FindKeyPath(tree.root, entry.first.data(), path, entry.second.data()));
    most = std::max(most, cold.reads);
    cold.CommitSessionPages(TreeUnderTest::kSession);
  }
  return most;
}

std::uint32_t EvenReference(int i) { return static_cast<std::uint32_t>(i + 1); }

TEST_P(EqualKeyRunTest, OneRecordsEntryIsFoundWithoutWalkingTheRun) {
  std::mt19937 random(7);
  const auto table = BuildZeroRun(tree_, KeyFor(0), GetParam().records, EvenReference, random);
  const TreeShape shape = TreeChecker(tree_).Check();
  const int most = MostColdReads(tree_, table, GetParam().page_size, random);
  // Each level costs a few short descents; the walk read half the run's
  // leaves on average.
  const int leaves = shape.pages;  // all pages, leaves and nodes
  EXPECT_LT(most, 6 * shape.levels * shape.levels + 8) << "pages read; the tree has " << leaves;
  EXPECT_LT(most * 4, leaves) << "a lookup must not walk the run";
}

// References spread evenly over a run lead the descent to the child at
// once; references bunched at both ends mislead that guess, and a lookup
// then costs no more than halving the children would. Pages of 40 leaf
// entries, so that each node has tens of children holding the run.
TEST(EqualKeyRunDescentTest, ReferencesGuideTheDescentAndMisleadingOnesCostNoMoreThanHalving) {
  struct Spread {
    const char* name;
    std::uint32_t (*reference_of)(int);
    int most_per_level;  // pages a lookup may read per level of the tree
  };
  const Spread spreads[] = {
      // Halving 40 children reads 6 first entries per level.
      {"even", EvenReference, 4},
      {"bunched", [](int i) { return static_cast<std::uint32_t>(i % 2 == 0 ? i + 1 : 1'000'000 + i); },
       7},
  };
  const std::uint16_t page_size = 18 + 40 * 11;
  for (const Spread& spread : spreads) {
    SCOPED_TRACE(spread.name);
    std::mt19937 random(11);
    ColumnTable table{{{kBaseInt32, 4}}};
    TreeUnderTest tree{table, page_size};
    Bytes zero = table.NewRecord();
    table.SetInt(zero, 0, 0);
    const auto entries = BuildZeroRun(tree, tree.KeyOf(zero), 6000, spread.reference_of, random);
    const TreeShape shape = TreeChecker(tree).Check();
    const int most = MostColdReads(tree, entries, page_size, random);
    EXPECT_LE(most, spread.most_per_level * shape.levels) << "pages read; levels " << shape.levels;
  }
}

std::string ConfigName(const ::testing::TestParamInfo<RunConfig>& info) { return info.param.name; }

// Pages of 5 and of 40 leaf entries: deep trees, and wide nodes with many
// equal separators.
INSTANTIATE_TEST_SUITE_P(Runs, EqualKeyRunTest,
                         ::testing::Values(RunConfig{"SmallPages", 18 + 5 * 11, 1500, 4},
                                           RunConfig{"WidePages", 18 + 40 * 11, 6000, 3}),
                         ConfigName);

}  // namespace
}  // namespace qbx::testing
