// Checks of B-tree pages read from storage that other code or a damaged file
// may have written: one page's header against its index and its page size,
// and a whole tree against its index and the table's record count. Every
// reader of stored index pages (the memory and temporary page sets loaded
// from a stream, the disk engine's pages read from its file) runs them before
// any tree operation trusts a page, since the tree operations index into a
// page by its stored key size and entry count and follow its stored links.
//
// A page passes when (layout in btree_page.h):
//   - the is-root, is-leaf and extra-bytes flags are 0 or 1;
//   - its key size is the index's;
//   - its header, extra header and n entries fit in the page;
//   - its sibling page numbers are -1 or not negative;
//   - a node has at least one entry, and every child number is not negative.
// A tree passes when, besides every page passing:
//   - only the root is marked as root, and it has no siblings;
//   - every page is reached once (no cycle, no child shared by two nodes);
//   - all leaves are on one level, and no node is on it;
//   - the sibling links of each level join its pages left to right in the
//     order their parents list them;
//   - its leaves hold exactly one entry per record, no two naming the same
//     record.
#pragma once

#include <cstdint>

#include "engine/storage/btree/btree_key.h"
#include "engine/storage/btree/btree_page.h"
#include "engine/storage/pages/page_manager.h"

namespace qbx {

// The code tree operations raise for an index page read from storage that
// cannot be right: "Internal index error" is the engine's own word for an
// index image no sound tree leaves.
inline constexpr std::int32_t kDamagedIndexCode = 20020;

// Raises error_code naming the page when the page's header cannot be right
// for the index whose key layout the view holds (the flags, the key size,
// the entries within the page, the sibling numbers), without looking at
// the entries: cheap enough for every page a tree operation takes.
void CheckBTreePageHeader(const TQBXBTreePage& page, std::int32_t error_code);
// CheckBTreePageHeader, and a node's entries: at least one, every child
// number not negative.
void CheckBTreePage(const TQBXBTreePage& page, std::int32_t error_code);
// Raises error_code naming page_no, the page that cannot be right.
[[noreturn]] void RaiseDamagedIndexPage(std::int32_t error_code, std::int32_t page_no,
                                        const char* what);

// Raises error_code when the root page (-1: an index without pages) of an
// index over record_count records cannot be right: CheckBTreePage, and a
// root that is a leaf holds one entry per record. One page: cheap enough
// for every open of a table whose pages stay in storage.
void CheckBTreeRoot(TQBXPageManager& pages, const TQBXBTreeKeyRef& keys, std::int32_t session,
                    std::int32_t root, std::int64_t record_count, std::int32_t error_code);

// Walks the tree from root (-1: an index without pages) in session and
// raises error_code at the first page or link that cannot be right, or
// when the leaves do not hold one entry for each of record_count records.
void CheckBTreeTree(TQBXPageManager& pages, const TQBXBTreeKeyRef& keys, std::int32_t session,
                    std::int32_t root, std::int64_t record_count, std::int32_t error_code);

}  // namespace qbx
