// Test helpers for B-tree tests: record buffers for a few column layouts, a
// tree under test bound to a fake page manager, and a full structural check
// of a tree (order, separators, depths, sibling links, entry counts).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/base/record_id.h"
#include "engine/storage/btree/btree_tree.h"
#include "tests/engine/support/page_fake_manager.h"

namespace qbx::testing {

using Bytes = std::vector<std::uint8_t>;

// One column of a test table: storage type, data size, order and case flags.
struct ColumnLayout {
  BaseFieldType type;
  std::int32_t data_size;
  bool descending = false;
  bool case_insensitive = false;
};

// A table of the given columns with a 1-byte NULL bitmap (up to 8 columns).
class ColumnTable {
 public:
  explicit ColumnTable(std::vector<ColumnLayout> columns) : columns_(std::move(columns)) {
    std::int32_t offset = 1;
    for (const ColumnLayout& column : columns_) {
      offsets_.push_back(offset);
      offset += column.data_size;
    }
    record_size_ = offset;
  }
  void DescribeKey(TQBXBTreeKeyRef& keys) const {
    for (std::size_t n = 0; n < columns_.size(); ++n) {
      keys.AddColumn(offsets_[n], static_cast<std::int32_t>(n), columns_[n].data_size,
                     columns_[n].type, columns_[n].descending, columns_[n].case_insensitive);
    }
  }
  Bytes NewRecord() const { return Bytes(record_size_, 0); }
  void SetNull(Bytes& record, std::size_t n) const { record[0] |= std::uint8_t(1u << n); }
  void SetInt(Bytes& record, std::size_t n, std::int64_t value) const {
    std::memcpy(record.data() + offsets_[n], &value, columns_[n].data_size);  // little-endian
  }
  void SetText(Bytes& record, std::size_t n, const std::string& text) const {
    std::memset(record.data() + offsets_[n], 0, columns_[n].data_size);
    std::memcpy(record.data() + offsets_[n], text.data(),
                std::min<std::size_t>(text.size(), columns_[n].data_size - 1));
  }
  const std::vector<ColumnLayout>& Columns() const { return columns_; }

 private:
  std::vector<ColumnLayout> columns_;
  std::vector<std::int32_t> offsets_;  // data offset of each column
  std::int32_t record_size_ = 0;
};

inline Bytes Reference(std::uint32_t serial) {
  Bytes reference(6);
  TQBXRecordID id;
  id.PageNo = static_cast<std::int32_t>(serial);
  id.PageItemNo = static_cast<std::uint16_t>(serial * 7u);
  StoreRecordID(reference.data(), id);
  return reference;
}

// How the leaves of a tree under test store their keys.
enum class KeyWidth { kFull, kNarrowed };

// A B-tree over a fake page manager, worked on by one session.
struct TreeUnderTest {
  TreeUnderTest(const ColumnTable& table, std::uint16_t page_size, KeyWidth width = KeyWidth::kFull)
      : pages(page_size), ops(pages, keys, kSession) {
    table.DescribeKey(keys);
    pages.narrow_index_keys = width == KeyWidth::kNarrowed;
    root = ops.CreateRoot();
    pages.CommitSessionPages(kSession);
  }
  Bytes KeyOf(const Bytes& record) const {
    Bytes key(keys.GetKeySize());
    keys.MakeKey(record.data(), key.data());
    return key;
  }

  static constexpr std::int32_t kSession = 1;
  FakePageManager pages;
  TQBXBTreeKeyRef keys;
  BTreeOperations ops;
  std::int32_t root = -1;
};

// What a structural check saw.
struct TreeShape {
  std::vector<std::pair<Bytes, Bytes>> entries;  // (key, reference) in leaf order
  std::int32_t levels = 0;
  std::int32_t pages = 0;
};

// Walks the whole tree and records a gtest failure for every broken rule.
class TreeChecker {
 public:
  TreeChecker(TreeUnderTest& tree) : tree_(tree) {}

  TreeShape Check() {
    TreeShape shape;
    levels_.clear();
    leaf_depth_ = -1;
    Walk(tree_.root, 0, nullptr, nullptr, true, shape);
    shape.levels = static_cast<std::int32_t>(levels_.size());
    for (const auto& level : levels_) {
      shape.pages += static_cast<std::int32_t>(level.size());
      for (std::size_t i = 0; i < level.size(); ++i) {
        HeldBTreePage page(tree_.pages, tree_.pages.GetPage(TreeUnderTest::kSession, level[i]),
                           tree_.keys);
        EXPECT_EQ(page->GetPriorPage(), i == 0 ? -1 : level[i - 1]) << "prior link of " << level[i];
        EXPECT_EQ(page->GetNextPage(), i + 1 == level.size() ? -1 : level[i + 1])
            << "next link of " << level[i];
        if (level.size() > 1) {
          EXPECT_GT(page->GetEntryCount(), 0) << "empty page " << level[i] << " beside siblings";
        }
      }
    }
    return shape;
  }

 private:
  void Walk(std::int32_t page_no, std::int32_t depth, const std::uint8_t* lower,
            const std::uint8_t* upper, bool is_root, TreeShape& shape) {
    if (static_cast<std::size_t>(depth) >= levels_.size()) levels_.resize(depth + 1);
    levels_[depth].push_back(page_no);
    HeldBTreePage page(tree_.pages, tree_.pages.GetPage(TreeUnderTest::kSession, page_no),
                       tree_.keys);
    EXPECT_EQ(page->IsRoot(), is_root) << "root flag of " << page_no;
    EXPECT_TRUE(page->StoredKeySizeFits()) << "stored key size of " << page_no;
    const std::int32_t n = page->GetEntryCount();
    const TQBXBTreeKeyRef& keys = tree_.keys;
    auto within = [&](const std::uint8_t* key) {
      if (lower != nullptr) {
        EXPECT_LE(keys.CompareKeys(lower, key), 0) << "below separator";
      }
      if (upper != nullptr) {
        EXPECT_LE(keys.CompareKeys(key, upper), 0) << "above next separator";
      }
    };
    if (page->IsLeaf()) {
      if (leaf_depth_ < 0) leaf_depth_ = depth;
      EXPECT_EQ(depth, leaf_depth_) << "leaves at different depths";
      for (std::int32_t i = 0; i < n; ++i) {
        Bytes key(keys.GetKeySize());
        page->CopyKeyAt(i, key.data());
        within(key.data());
        if (i > 0) {
          EXPECT_LE(keys.CompareKeys(shape.entries.back().first.data(), key.data()), 0);
        }
        shape.entries.emplace_back(std::move(key), Bytes(page->ReferenceAt(i), page->ReferenceAt(i) + 6));
      }
      return;
    }
    EXPECT_GE(n, 1) << "node " << page_no << " without children";
    for (std::int32_t i = 0; i < n; ++i) {
      const std::uint8_t* child_lower = i == 0 ? lower : page->EntryAt(i);
      const std::uint8_t* child_upper = i + 1 == n ? upper : page->EntryAt(i + 1);
      if (i > 0) within(page->EntryAt(i));
      const Bytes lower_copy = child_lower ? Bytes(child_lower, child_lower + keys.GetKeySize()) : Bytes();
      const Bytes upper_copy = child_upper ? Bytes(child_upper, child_upper + keys.GetKeySize()) : Bytes();
      Walk(page->ChildAt(i), depth + 1, child_lower ? lower_copy.data() : nullptr,
           child_upper ? upper_copy.data() : nullptr, false, shape);
    }
  }

  TreeUnderTest& tree_;
  std::vector<std::vector<std::int32_t>> levels_;  // page numbers per level, left to right
  std::int32_t leaf_depth_ = -1;
};

}  // namespace qbx::testing
