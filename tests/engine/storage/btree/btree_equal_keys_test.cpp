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

// A walk that moves every record's key out of a run, in reference order,
// keeping where each move found its entry: each next entry stands beside
// the last one, so a move reads the pages of one descent instead of
// probing the run at every level. Entries leave the run's front (its
// leaves merge away) and go to distinct keys, into one other run (its
// leaves split) or back among the run's own keys.
TEST_P(EqualKeyRunTest, KeyMovesAlongARunFindEachEntryWhereTheLastOneWas) {
  struct Destination {
    const char* name;
    int (*value_of)(int i);
  };
  const Destination destinations[] = {
      {"distinct keys", [](int i) { return i + 1; }},
      {"one other run", [](int) { return 1; }},
      {"below the run", [](int) { return -1; }},
  };
  for (const Destination& destination : destinations) {
    SCOPED_TRACE(destination.name);
    ColumnTable table{{{kBaseInt32, 4}}};
    TreeUnderTest tree{table, GetParam().page_size};
    auto key_for = [&](int value) {
      Bytes record = table.NewRecord();
      table.SetInt(record, 0, value);
      return tree.KeyOf(record);
    };
    std::mt19937 random(5);
    const int records = GetParam().records;
    BuildZeroRun(tree, key_for(0), records, EvenReference, random);
    const std::int32_t levels = TreeChecker(tree).Check().levels;
    std::vector<Entry> moved;
    TQBXKeyPath kept;
    int reads = 0;
    for (int i = 0; i < records; ++i) {
      const Bytes reference = Reference(EvenReference(i));
      const Bytes new_key = key_for(destination.value_of(i));
      tree.pages.DiscardUnusedPages();
      const int reads_before = tree.pages.reads;
      TQBXKeyPath path;
      ASSERT_TRUE(tree.ops.UpdateKey(tree.root, key_for(0).data(), new_key.data(), path, reference.data(), &kept))
          << "move " << i;
      reads += tree.pages.reads - reads_before;
      moved.emplace_back(new_key, reference);
      if (i % 97 == 0) tree.pages.CommitSessionPages(TreeUnderTest::kSession);
    }
    tree.pages.CommitSessionPages(TreeUnderTest::kSession);
    const TreeShape shape = TreeChecker(tree).Check();
    ASSERT_EQ(shape.entries.size(), moved.size());
    for (const Entry& entry : moved) {
      TQBXKeyPath path;
      ASSERT_TRUE(tree.ops.FindKeyPath(tree.root, entry.first.data(), path, entry.second.data()));
    }
    // The old descent and the new one read each level once, a merge or a
    // split a page or two more; probing the run read more at every level.
    EXPECT_LE(reads, records * levels * 23 / 10) << "pages read; the run had " << levels << " levels";
  }
}

// A kept path that no longer leads to the entry is refused and the entry
// found by a descent: its leaf merged away (the page still holding the
// entry's old bytes), split, or the path was never a path of this tree.
TEST_P(EqualKeyRunTest, AKeptPathThatNoLongerLeadsToTheEntryIsNotFollowed) {
  struct Staling {
    const char* name;
    // Changes the tree or the kept path after it was kept for the entry.
    void (*stale)(TreeUnderTest& tree, std::vector<Entry>& table, std::size_t& entry, TQBXKeyPath& kept);
  };
  const Staling stalings[] = {
      {"leaf merged away",
       [](TreeUnderTest& tree, std::vector<Entry>& table, std::size_t& entry, TQBXKeyPath& kept) {
         // Its neighbours on the same leaf go until the leaf is too empty to stay.
         const std::int32_t leaf = kept.Last().page_no;
         auto leaf_of = [&](std::size_t n) {
           TQBXKeyPath path;
           EXPECT_TRUE(tree.ops.FindKeyPath(tree.root, table[n].first.data(), path, table[n].second.data()));
           return path.Last().page_no;
         };
         while (leaf_of(entry) == leaf) {
           const std::size_t victim = entry + 1 < table.size() && leaf_of(entry + 1) == leaf ? entry + 1 : entry - 1;
           // Alone on a leaf whose neighbours are full, it stays.
           if (leaf_of(victim) != leaf) return;
           TQBXKeyPath path;
           ASSERT_TRUE(tree.ops.DeleteKey(tree.root, table[victim].first.data(), path, table[victim].second.data()));
           table.erase(table.begin() + static_cast<std::ptrdiff_t>(victim));
           if (victim < entry) --entry;
         }
       }},
      {"leaf split",
       [](TreeUnderTest& tree, std::vector<Entry>& table, std::size_t& entry, TQBXKeyPath&) {
         // Equal keys with references just above the entry's fill its leaf.
         TQBXRecordID id = LoadRecordID(table[entry].second.data());
         for (int k = 1; k <= 60; ++k) {
           ++id.PageItemNo;
           Bytes reference(6);
           StoreRecordID(reference.data(), id);
           table.emplace_back(table[entry].first, reference);
           TQBXKeyPath path;
           tree.ops.InsertKey(tree.root, table.back().first.data(), path, reference.data());
         }
       }},
      {"links of another tree",
       [](TreeUnderTest&, std::vector<Entry>&, std::size_t&, TQBXKeyPath& kept) {
         for (std::int32_t level = 0; level < kept.GetDepth(); ++level) kept.At(level).entry ^= 1;
       }},
  };
  for (const Staling& staling : stalings) {
    SCOPED_TRACE(staling.name);
    ColumnTable table{{{kBaseInt32, 4}}};
    TreeUnderTest tree{table, GetParam().page_size};
    Bytes zero = table.NewRecord();
    table.SetInt(zero, 0, 0);
    std::mt19937 random(3);
    std::vector<Entry> entries = BuildZeroRun(tree, tree.KeyOf(zero), GetParam().records / 4, EvenReference, random);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      return TQBXBTreePage::CompareReferences(a.second.data(), b.second.data()) < 0;
    });
    // Keep the path of a move in the middle of the run, then stale it.
    std::size_t entry = entries.size() / 2;
    Bytes one = table.NewRecord();
    table.SetInt(one, 0, 1);
    TQBXKeyPath kept;
    TQBXKeyPath path;
    ASSERT_TRUE(tree.ops.UpdateKey(tree.root, entries[entry].first.data(), tree.KeyOf(one).data(), path,
                                   entries[entry].second.data(), &kept));
    entries[entry].first = tree.KeyOf(one);
    ++entry;
    ASSERT_NO_FATAL_FAILURE(staling.stale(tree, entries, entry, kept));
    Bytes two = table.NewRecord();
    table.SetInt(two, 0, 2);
    ASSERT_TRUE(tree.ops.UpdateKey(tree.root, entries[entry].first.data(), tree.KeyOf(two).data(), path,
                                   entries[entry].second.data(), &kept));
    entries[entry].first = tree.KeyOf(two);
    tree.pages.CommitSessionPages(TreeUnderTest::kSession);
    const TreeShape shape = TreeChecker(tree).Check();
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
      const int c = tree.keys.CompareKeys(a.first.data(), b.first.data());
      return c != 0 ? c < 0 : TQBXBTreePage::CompareReferences(a.second.data(), b.second.data()) < 0;
    });
    ASSERT_TRUE(shape.entries == entries) << "the index differs from the table";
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
