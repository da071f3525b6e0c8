// How full a B-tree's pages stay as an index grows: entries added at the end
// of a page, as keys that come in order or equal keys in the order of their
// records add them, or at the end of a run of equal keys inside the index,
// fill their pages whole instead of leaving each split page half empty;
// entries added anywhere else split pages in halves.
#include <gtest/gtest.h>

#include "tests/engine/support/btree_test_support.h"

namespace qbx::testing {
namespace {

constexpr int kEntries = 500;
constexpr std::uint16_t kFiveEntryPage = 18 + 5 * 11;  // int32 keys: 5 leaf entries a page

TEST(BTreeGrowth, EntriesAddedAtTheEndOfTheirPageFillIt) {
  struct Case {
    const char* name;
    int (*key_of)(int n);
    int most_pages;  // split in halves, the leaves alone would number about 167
  };
  const Case cases[] = {
      // 100 full leaves and the nodes above them.
      {"ascending keys", [](int n) { return n; }, 160},
      {"one key, records in order", [](int) { return 7; }, 160},
      // Each run grows at its end, among greater keys, as a counter at 0
      // or a team does when new rows come.
      {"five keys in turn, records in order", [](int n) { return n % 5; }, 160},
      {"two keys, one of them rare", [](int n) { return n % 50 == 0 ? 9 : 3; }, 160},
      // Every entry lands first in its page: halves, as before.
      {"descending keys", [](int n) { return kEntries - n; }, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ColumnTable table({{kBaseInt32, 4}});
    TreeUnderTest tree(table, kFiveEntryPage);
    for (int n = 0; n < kEntries; ++n) {
      Bytes record = table.NewRecord();
      table.SetInt(record, 0, c.key_of(n));
      const Bytes key = tree.KeyOf(record);
      const Bytes reference = Reference(static_cast<std::uint32_t>(n + 1));
      TQBXKeyPath path;
      tree.ops.InsertKey(tree.root, key.data(), path, reference.data());
    }
    const TreeShape shape = TreeChecker(tree).Check();
    EXPECT_EQ(shape.entries.size(), static_cast<std::size_t>(kEntries));
    EXPECT_LE(shape.pages, c.most_pages);
    EXPECT_GE(shape.pages, kEntries / 5);
  }
}

}  // namespace
}  // namespace qbx::testing
