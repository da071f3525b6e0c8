// The checks of stored B-tree pages: every tree the operations build, grow
// and shrink passes them, a record count the leaves do not hold is refused,
// and text key parts that fill their whole part (no terminating zero, as in
// damaged bytes) are compared within the part.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/base/exception.h"
#include "engine/storage/btree/btree_page_check.h"
#include "tests/engine/support/btree_test_support.h"

namespace qbx::testing {
namespace {

constexpr std::int32_t kDamageCode = 12345;  // the caller's read code

std::int32_t CheckError(TreeUnderTest& tree, std::int64_t record_count) {
  try {
    CheckBTreeTree(tree.pages, tree.keys, TreeUnderTest::kSession, tree.root, record_count, kDamageCode);
  } catch (const EQBXException& error) {
    return error.NativeError();
  }
  return 0;
}

TEST(BTreePageCheck, TreesTheOperationsBuildPassAndHoldTheirCount) {
  for (const std::int32_t inserted : {0, 1, 40, 400}) {
    SCOPED_TRACE(inserted);
    ColumnTable table({{kBaseInt32, 4}});
    TreeUnderTest tree(table, 128);  // small pages: several levels
    TQBXKeyPath path;
    for (std::int32_t n = 0; n < inserted; ++n) {
      Bytes record = table.NewRecord();
      table.SetInt(record, 0, (n * 37) % 101);
      tree.ops.InsertKey(tree.root, tree.KeyOf(record).data(), path, Reference(n).data());
    }
    std::int32_t kept = inserted;
    for (std::int32_t n = 0; n < inserted; n += 3, --kept) {  // merges too
      Bytes record = table.NewRecord();
      table.SetInt(record, 0, (n * 37) % 101);
      ASSERT_TRUE(tree.ops.DeleteKey(tree.root, tree.KeyOf(record).data(), path, Reference(n).data()));
    }
    tree.pages.CommitSessionPages(TreeUnderTest::kSession);
    EXPECT_EQ(CheckError(tree, kept), 0);
    EXPECT_EQ(CheckError(tree, kept + 1), kDamageCode);
    if (kept > 0) {
      EXPECT_EQ(CheckError(tree, kept - 1), kDamageCode);
    }
  }
}

TEST(BTreePageCheck, AnIndexWithoutPagesHoldsNoRecords) {
  ColumnTable table({{kBaseInt32, 4}});
  TreeUnderTest tree(table, 128);
  tree.root = -1;
  EXPECT_EQ(CheckError(tree, 0), 0);
  EXPECT_EQ(CheckError(tree, 3), kDamageCode);
  tree.root = -2;
  EXPECT_EQ(CheckError(tree, 0), kDamageCode);
}

TEST(BTreeKey, TextPartsWithoutATerminatorCompareWithinThePart) {
  ColumnTable table({{kBaseString, 6}, {kBaseInt32, 4}});
  TQBXBTreeKeyRef keys;
  table.DescribeKey(keys);
  const auto key_with_text = [&](const char* text, std::uint8_t trailing) {
    Bytes record = table.NewRecord();
    std::memcpy(record.data() + 1, text, 6);  // all six bytes, no zero
    Bytes key(keys.GetKeySize() + 16, trailing);
    keys.MakeKey(record.data(), key.data());
    std::memset(key.data() + keys.GetKeySize(), trailing, 16);
    return key;
  };
  const Bytes a = key_with_text("xxxxxx", 'a');
  const Bytes b = key_with_text("xxxxxx", 'b');
  const Bytes c = key_with_text("xxxxxy", 'a');
  EXPECT_EQ(keys.CompareKeys(a.data(), b.data()), 0);
  EXPECT_EQ(keys.CompareKeys(a.data(), c.data()), -1);
  EXPECT_EQ(keys.CompareKeys(c.data(), b.data()), 1);
}

}  // namespace
}  // namespace qbx::testing
