// When B-tree pages merge as entries go: a page that falls below half full
// merges into a sibling only when the merged page keeps room to spare, so an
// entry moving back and forth at a page just split in halves (a counter
// raised by each change, updated as a delete and an insert) does not
// allocate and free a page at every change; pages emptied by deletes still
// go back.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/engine/support/btree_test_support.h"

namespace qbx::testing {
namespace {

constexpr std::uint16_t kEightEntryPage = 18 + 8 * 11;  // int32 keys: 8 leaf entries a page

// One int32 column on pages of eight leaf entries; each change committed on
// its own, as a record change outside a transaction is.
class MergeTree {
 public:
  MergeTree() : tree_(table_, kEightEntryPage) {}

  void Insert(std::int32_t value) {
    TQBXKeyPath path;
    tree_.ops.InsertKey(tree_.root, Key(value).data(), path, Reference(Serial(value)).data());
    tree_.pages.CommitSessionPages(TreeUnderTest::kSession);
  }
  void Delete(std::int32_t value) {
    TQBXKeyPath path;
    ASSERT_TRUE(tree_.ops.DeleteKey(tree_.root, Key(value).data(), path, Reference(Serial(value)).data()))
        << "value " << value;
    tree_.pages.CommitSessionPages(TreeUnderTest::kSession);
  }
  // Pages allocated and freed so far.
  std::int64_t PageTurnover() const { return tree_.pages.allocations + tree_.pages.frees; }
  TreeShape Check() { return TreeChecker(tree_).Check(); }

 private:
  Bytes Key(std::int32_t value) const {
    Bytes record = table_.NewRecord();
    table_.SetInt(record, 0, value);
    return tree_.KeyOf(record);
  }
  // A value and the one it moves to stand for the same record.
  static std::uint32_t Serial(std::int32_t value) { return static_cast<std::uint32_t>(value / 2 + 1); }

  ColumnTable table_{{{kBaseInt32, 4}}};
  TreeUnderTest tree_;
};

// Even values from high to low: every entry lands first in its page, so
// pages split in halves (btree_growth_test.cpp).
std::vector<std::int32_t> FillDescending(MergeTree& tree, int entries) {
  std::vector<std::int32_t> values;
  for (int n = entries - 1; n >= 0; --n) {
    tree.Insert(2 * n);
    values.push_back(2 * n);
  }
  return values;
}

TEST(BTreeMerge, AnEntryMovingInsideAPageJustSplitTurnsNoPagesOver) {
  // Filled from high to low, the first leaf holds four to eight entries
  // beside full-half siblings of five, as many as the fill leaves it: with
  // four, one delete merges it into its sibling exactly full, and the next
  // insert splits that again. Each of its values in turn moves to the odd
  // value above it and back.
  for (int entries = 100; entries < 105; ++entries) {
    for (std::int32_t moved = 0; moved < 10; moved += 2) {
      SCOPED_TRACE(::testing::Message() << entries << " entries, value " << moved);
      MergeTree tree;
      FillDescending(tree, entries);
      const std::int64_t turnover = tree.PageTurnover();
      for (int change = 0; change < 10; ++change) {
        tree.Delete(moved);
        tree.Insert(moved + 1);
        tree.Delete(moved + 1);
        tree.Insert(moved);
      }
      // Once split or merged, the pages around the entry settle.
      EXPECT_LE(tree.PageTurnover() - turnover, 2);
      EXPECT_EQ(tree.Check().entries.size(), static_cast<std::size_t>(entries));
    }
  }
}

TEST(BTreeMerge, PagesEmptiedByDeletesGoBack) {
  struct Case {
    const char* name;
    int kept_every;  // one value of so many stays
  };
  const Case cases[] = {{"every other value", 2}, {"one value in five", 5}, {"one value in fifty", 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MergeTree tree;
    const std::vector<std::int32_t> values = FillDescending(tree, 400);
    const std::int32_t full_pages = tree.Check().pages;
    std::size_t kept = 0;
    for (std::size_t n = 0; n < values.size(); ++n) {
      if (n % static_cast<std::size_t>(c.kept_every) == 0) {
        ++kept;
      } else {
        tree.Delete(values[n]);
      }
    }
    const TreeShape shape = tree.Check();
    EXPECT_EQ(shape.entries.size(), kept);
    // No leaf below a quarter full beside a sibling it fits into: at most
    // one leaf per two entries kept, and no more pages than at the start
    // shrunk in proportion, with slack for the nodes above.
    EXPECT_LE(shape.pages, static_cast<std::int32_t>(kept) / 2 + 4);
    EXPECT_LE(shape.pages, full_pages * 3 / c.kept_every + 4);
  }
}

}  // namespace
}  // namespace qbx::testing
