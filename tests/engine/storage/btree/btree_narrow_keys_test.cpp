// Leaves that store their keys narrowed: the same entries in the same order
// as full-width leaves on fewer pages, and a key wider than a full leaf
// stores splits that leaf as often as it takes to fit, every page staying
// within its size.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/base/exception.h"
#include "engine/storage/btree/btree_page_check.h"
#include "tests/engine/support/btree_test_support.h"

namespace qbx::testing {
namespace {

constexpr std::int32_t kDamageCode = 12345;

void Insert(TreeUnderTest& tree, const Bytes& record, std::uint32_t serial) {
  const Bytes key = tree.KeyOf(record);
  const Bytes reference = Reference(serial);
  TQBXKeyPath path;
  tree.ops.InsertKey(tree.root, key.data(), path, reference.data());
}

TEST(BTreeNarrowKeys, NarrowedLeavesHoldTheSameEntriesOnFewerPages) {
  // Mostly zeros, as counters nobody has raised yet are; then small
  // numbers, negatives that need every byte, and NULLs.
  ColumnTable table({{kBaseInt32, 4}});
  TreeUnderTest full(table, 18 + 5 * 11);
  TreeUnderTest narrowed(table, 18 + 5 * 11, KeyWidth::kNarrowed);
  for (std::uint32_t n = 1; n <= 600; ++n) {
    Bytes record = table.NewRecord();
    if (n % 50 == 0) {
      table.SetNull(record, 0);
    } else {
      table.SetInt(record, 0, n <= 480 ? 0 : n % 9 == 0 ? -static_cast<std::int64_t>(n) : n % 100);
    }
    Insert(full, record, n);
    Insert(narrowed, record, n);
  }
  const TreeShape full_shape = TreeChecker(full).Check();
  const TreeShape narrowed_shape = TreeChecker(narrowed).Check();
  EXPECT_EQ(narrowed_shape.entries, full_shape.entries);
  EXPECT_LT(narrowed_shape.pages * 4, full_shape.pages * 3) << narrowed_shape.pages << " against " << full_shape.pages;
  EXPECT_NO_THROW(CheckBTreeTree(narrowed.pages, narrowed.keys, TreeUnderTest::kSession, narrowed.root, 600,
                                 kDamageCode));
}

TEST(BTreeNarrowKeys, AWideKeyAmongEmptyOnesSplitsItsLeafUntilItFits) {
  // Empty texts store no key bytes: 18 entries of 6 bytes fill a leaf that
  // holds 4 full-width ones (27 bytes).
  ColumnTable table({{kBaseString, 20}});
  TreeUnderTest tree(table, 18 + 4 * 27, KeyWidth::kNarrowed);
  std::uint32_t serial = 0;
  std::vector<std::string> texts;
  for (int n = 0; n < 200; ++n) {
    texts.push_back("");
    Insert(tree, table.NewRecord(), ++serial);
  }
  for (int n = 0; n < 40; ++n) {
    // Full-length texts between and after the empty ones' runs.
    texts.push_back(std::string(19, static_cast<char>('a' + n % 26)));
    Bytes record = table.NewRecord();
    table.SetText(record, 0, texts.back());
    Insert(tree, record, ++serial);
    if (n % 5 == 0) {
      texts.push_back("");
      Insert(tree, table.NewRecord(), ++serial);
    }
  }
  const TreeShape shape = TreeChecker(tree).Check();
  ASSERT_EQ(shape.entries.size(), texts.size());
  EXPECT_NO_THROW(CheckBTreeTree(tree.pages, tree.keys, TreeUnderTest::kSession, tree.root,
                                 static_cast<std::int64_t>(texts.size()), kDamageCode));
}

TEST(BTreeNarrowKeys, AStoredKeySizeOrFormatThePageCannotHaveIsRefused) {
  ColumnTable table({{kBaseInt32, 4}});
  TreeUnderTest tree(table, 128, KeyWidth::kNarrowed);
  for (std::uint32_t n = 1; n <= 100; ++n) {
    Bytes record = table.NewRecord();
    table.SetInt(record, 0, n);
    Insert(tree, record, n);
  }
  tree.pages.CommitSessionPages(TreeUnderTest::kSession);
  std::int32_t leaf = -1;
  {
    HeldBTreePage root(tree.pages, tree.pages.GetPage(TreeUnderTest::kSession, tree.root), tree.keys);
    ASSERT_FALSE(root->IsLeaf());
    leaf = root->ChildAt(0);
  }
  const std::int32_t full = tree.keys.GetKeySize();
  const struct {
    const char* what;
    std::int32_t page_no;
    std::size_t offset;
    std::uint8_t value;
  } damages[] = {
      {"a node with narrowed keys", tree.root, TQBXBTreePage::kKeySizeOffset, static_cast<std::uint8_t>(full - 1)},
      {"a leaf storing more than the key", leaf, TQBXBTreePage::kKeySizeOffset, static_cast<std::uint8_t>(full + 1)},
      {"an unknown format", leaf, TQBXBTreePage::kFormatFlagOffset, 3},
      {"a full-width leaf with narrowed keys", leaf, TQBXBTreePage::kFormatFlagOffset,
       TQBXBTreePage::kFullWidthFormat},
  };
  for (const auto& damage : damages) {
    SCOPED_TRACE(damage.what);
    HeldBTreePage page(tree.pages, tree.pages.GetPage(TreeUnderTest::kSession, damage.page_no), tree.keys);
    std::uint8_t& byte = page->GetBuffer()[damage.offset];
    const std::uint8_t kept = byte;
    byte = damage.value;
    EXPECT_THROW(CheckBTreeTree(tree.pages, tree.keys, TreeUnderTest::kSession, tree.root, 100, kDamageCode),
                 EQBXException);
    byte = kept;
    EXPECT_NO_THROW(CheckBTreeTree(tree.pages, tree.keys, TreeUnderTest::kSession, tree.root, 100, kDamageCode));
  }
}

}  // namespace
}  // namespace qbx::testing
