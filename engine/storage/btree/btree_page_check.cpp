// B-tree page and tree checks for pages read from storage.
#include "engine/storage/btree/btree_page_check.h"

#include <cstring>
#include <unordered_set>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/storage/btree/btree_tree.h"

namespace qbx {
namespace {

// Rejects index pages whose stored bytes or links contradict each other, before their counts and
// links are followed. The checks build on one another: the header check bounds the entries, the
// page check then reads a node's child numbers, and the root and tree checks run it on pages they
// take from the page manager. The tree check goes down level by level and carries the page numbers
// and record references seen so far. A failed check throws with the caller's error code and the
// page number.
bool IsFlag(std::uint8_t byte) { return byte == 0 || byte == 1; }

// The value starts at zero, so bytes the copy does not fill cannot make equal references differ.
// It serves only as an identity for spotting duplicates; its numeric order means nothing here.
std::uint64_t ReferenceValue(const std::uint8_t* reference) {
  std::uint64_t value = 0;
  std::memcpy(&value, reference, TQBXBTreePage::kLeafReferenceSize);
  return value;
}

// A page a stored link names; a number the page set does not hold is damage
// of the link, reported under the caller's code.
TQBXPage* TakeLinkedPage(TQBXPageManager& pages, std::int32_t session, std::int32_t page_no,
                         std::int32_t error_code) {
  try {
    return pages.GetPage(session, page_no, nullptr);
  } catch (const EQBXException& error) {
    throw EQBXException::CreateFmt(error_code, "Index page %d is damaged: it cannot be read (%s)",
                                   {page_no, error.Message()});
  }
}

// Whether the index has pages to check; raises error_code for a root
// number no page has, or none where there are records.
bool HasRootPage(std::int32_t root, std::int64_t record_count, std::int32_t error_code) {
  // An index without pages is sound only for zero records; the false returned then tells the
  // caller to stop, not that a check failed.
  if (root == -1) {
    if (record_count != 0) RaiseDamagedIndexPage(error_code, root, "the index has no pages but records");
    return false;
  }
  if (root < 0) RaiseDamagedIndexPage(error_code, root, "the root page number is negative");
  return true;
}

}  // namespace

void RaiseDamagedIndexPage(std::int32_t error_code, std::int32_t page_no, const char* what) {
  throw EQBXException::CreateFmt(error_code, "Index page %d is damaged: %s", {page_no, what});
}

void CheckBTreePageHeader(const TQBXBTreePage& page, std::int32_t error_code) {
  const std::int32_t page_no = page.GetPageNo();
  const std::uint8_t* header = page.GetBuffer();
  if (!IsFlag(header[TQBXBTreePage::kIsRootOffset]) || !IsFlag(header[TQBXBTreePage::kIsLeafOffset]) ||
      !IsFlag(header[TQBXBTreePage::kExtraBytesFlagOffset])) {
    RaiseDamagedIndexPage(error_code, page_no, "a flag byte is neither 0 nor 1");
  }
  const std::uint8_t format = page.GetFormatFlag();
  if (format != TQBXBTreePage::kFullWidthFormat && format != TQBXBTreePage::kNarrowKeysFormat) {
    RaiseDamagedIndexPage(error_code, page_no, "its format flag is unknown");
  }
  if (!page.StoredKeySizeFits()) RaiseDamagedIndexPage(error_code, page_no, "its key size is not the index's");
  // Widened to 64 bits before multiplying, so a huge stored count cannot wrap round to a small
  // size and pass.
  const std::int64_t used = static_cast<std::int64_t>(page.GetEntryCount()) * page.GetEntrySize() +
                            page.GetEntriesOffset();
  if (used > page.GetPageSize()) {
    RaiseDamagedIndexPage(error_code, page_no, "its entries do not fit in the page");
  }
  if (page.GetPriorPage() < -1 || page.GetNextPage() < -1) {
    RaiseDamagedIndexPage(error_code, page_no, "a sibling page number is negative");
  }
}

void CheckBTreePage(const TQBXBTreePage& page, std::int32_t error_code) {
  CheckBTreePageHeader(page, error_code);
  const std::int32_t page_no = page.GetPageNo();
  // A leaf may be empty, and its entries hold record references rather than child numbers.
  if (page.IsLeaf()) return;
  if (page.GetEntryCount() == 0) RaiseDamagedIndexPage(error_code, page_no, "a node without entries");
  for (std::int32_t i = 0; i < page.GetEntryCount(); ++i) {
    if (page.ChildAt(i) < 0) RaiseDamagedIndexPage(error_code, page_no, "a child page number is negative");
  }
}

void CheckBTreeRoot(TQBXPageManager& pages, const TQBXBTreeKeyRef& keys, std::int32_t session,
                    std::int32_t root, std::int64_t record_count, std::int32_t error_code) {
  if (!HasRootPage(root, record_count, error_code)) return;
  HeldBTreePage page(pages, TakeLinkedPage(pages, session, root, error_code), keys);
  CheckBTreePage(page.View(), error_code);
  if (!page->IsRoot()) RaiseDamagedIndexPage(error_code, root, "the index's root is not marked as root");
  // Only a leaf root shows the whole entry count in one page; under a node root the count stays
  // unchecked here.
  if (page->IsLeaf() && page->GetEntryCount() != record_count) {
    RaiseDamagedIndexPage(error_code, root, "the index does not hold one entry per record");
  }
}

void CheckBTreeTree(TQBXPageManager& pages, const TQBXBTreeKeyRef& keys, std::int32_t session,
                    std::int32_t root, std::int64_t record_count, std::int32_t error_code) {
  if (!HasRootPage(root, record_count, error_code)) return;
  // The root is entered up front, so a child link back to it counts as a page reached twice.
  std::unordered_set<std::int32_t> seen{root};
  std::unordered_set<std::uint64_t> records;
  std::vector<std::int32_t> level{root};
  // The walk ends because no page number is queued twice, and a node without entries is rejected,
  // so a level of nodes always leaves pages in below.
  for (bool leaf_level = false; !leaf_level;) {
    std::vector<std::int32_t> below;
    for (std::size_t n = 0; n < level.size(); ++n) {
      const std::int32_t page_no = level[n];
      HeldBTreePage page(pages, TakeLinkedPage(pages, session, page_no, error_code), keys);
      CheckBTreePage(page.View(), error_code);
      if (page->IsRoot() != (page_no == root)) {
        RaiseDamagedIndexPage(error_code, page_no, "its root flag does not match the index's root");
      }
      // The leftmost page decides what the level holds, and the others must agree.
      if (n == 0) {
        leaf_level = page->IsLeaf();
      } else if (page->IsLeaf() != leaf_level) {
        RaiseDamagedIndexPage(error_code, page_no, "leaves and nodes share a level");
      }
      // With a level of pages 4, 9, 7, page 9 must name 4 as prior and 7 as next, while 4 has
      // prior -1 and 7 has next -1.
      const std::int32_t prior = n == 0 ? -1 : level[n - 1];
      const std::int32_t next = n + 1 == level.size() ? -1 : level[n + 1];
      if (page->GetPriorPage() != prior || page->GetNextPage() != next) {
        RaiseDamagedIndexPage(error_code, page_no, "its sibling links do not join its level");
      }
      for (std::int32_t i = 0; i < page->GetEntryCount(); ++i) {
        if (leaf_level) {
          if (!records.insert(ReferenceValue(page->ReferenceAt(i))).second) {
            RaiseDamagedIndexPage(error_code, page_no, "two entries name the same record");
          }
        } else {
          const std::int32_t child = page->ChildAt(i);
          if (!seen.insert(child).second) {
            RaiseDamagedIndexPage(error_code, page_no, "a child page is reached twice");
          }
          // Appending in entry order, parent by parent, gives the left-to-right order the sibling
          // links are compared with on the next pass.
          below.push_back(child);
        }
      }
    }
    level = std::move(below);
  }
  // Duplicates were raised during the walk, so the set's size equals the number of leaf entries.
  if (static_cast<std::int64_t>(records.size()) != record_count) {
    RaiseDamagedIndexPage(error_code, root, "the index does not hold one entry per record");
  }
}

}  // namespace qbx
