// TQBXBTreePage: a view on one B-tree page of the cache, with the primitive
// entry moves, the search inside the page and the capacity tests that the
// tree operations build on.
//
// The page is used whole, bytes 0 .. P - 1 (P = the page manager's page
// size); on a disk table the B-tree header takes the place of the page
// header. Header, little-endian:
//
//   offset  width  field
//   0       1      is-root            1 on the root page
//   1       1      is-leaf            1 on leaves, 0 on nodes
//   2       4      prior page         int32 left sibling on this level, -1 none
//   6       4      next page          int32 right sibling on this level, -1 none
//   10      1      format flag        1
//   11      1      extra-bytes flag   0 (1: every entry carries 6 more bytes)
//   12      2      key size K         uint16
//   14      2      entry count n      uint16
//   16      2      extra header X     uint16, 0
//   18 + X         entries, n of E bytes each, in key order:
//
//   leaf entry:  key (K) | record reference (6: int32 page, uint16 item)
//   node entry:  key (K) | child page number (int32)
//
// E = K + 6 (leaf) or K + 4 (node), plus 6 with the extra-bytes flag.
//
// Node invariant: entry i's key is not above any key under child i and not
// below any key under child i - 1. Entry 0's key is never compared (all zero
// on the leftmost node of a level), so searches in a node start at entry 1.
//
// Entries with equal keys are kept in ascending order of their record
// reference (page, then item), so that one record's entry can be found by
// bisection instead of a walk along a long run of equal keys. Images written
// before this order held may hold equal keys in any order; lookups that miss
// by bisection fall back to the walk.
//
// While an insertion overflows a page, its in-memory buffer holds one entry
// beyond P until the page is split.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/storage/btree/btree_key.h"
#include "engine/storage/pages/page.h"

namespace qbx {

// How FindKeyPosition settles on one of several equal keys.
enum class KeyMatch { kLeftmost = 0, kRightmost = 1, kAny = 2 };

// What FindKeyPosition found.
enum class KeySearch {
  kFound,
  kNotFound,   // the position is the insertion point
  kPageEmpty,  // the page has no entries; the position is 0
};

class TQBXBTreePage : public TQBXPageController {
 public:
  // Header field offsets, as drawn above.
  static constexpr std::int32_t kIsRootOffset = 0;
  static constexpr std::int32_t kIsLeafOffset = 1;
  static constexpr std::int32_t kPriorPageOffset = 2;
  static constexpr std::int32_t kNextPageOffset = 6;
  static constexpr std::int32_t kFormatFlagOffset = 10;
  static constexpr std::int32_t kExtraBytesFlagOffset = 11;
  static constexpr std::int32_t kKeySizeOffset = 12;
  static constexpr std::int32_t kEntryCountOffset = 14;
  static constexpr std::int32_t kExtraHeaderSizeOffset = 16;
  static constexpr std::int32_t kHeaderSize = 18;
  // The only format flag value pages are written with.
  static constexpr std::uint8_t kCurrentFormat = 1;
  static constexpr std::int32_t kLeafReferenceSize = 6;
  static constexpr std::int32_t kNodeReferenceSize = 4;
  static constexpr std::int32_t kExtraEntryBytes = 6;
  // Offset of the uint16 item number inside a leaf entry's record reference.
  static constexpr std::int32_t kReferenceItemOffset = 4;

  TQBXBTreePage(TQBXPage* page, const TQBXBTreeKeyRef& keys) : TQBXPageController(page), keys_(keys) {}

  bool IsRoot() const { return GetBuffer()[kIsRootOffset] != 0; }
  void SetRoot(bool root) { GetBuffer()[kIsRootOffset] = root ? 1 : 0; }
  bool IsLeaf() const { return GetBuffer()[kIsLeafOffset] != 0; }
  void SetLeaf(bool leaf) { GetBuffer()[kIsLeafOffset] = leaf ? 1 : 0; }
  std::int32_t GetPriorPage() const { return Get<std::int32_t>(kPriorPageOffset); }
  void SetPriorPage(std::int32_t page_no) { Put<std::int32_t>(kPriorPageOffset, page_no); }
  std::int32_t GetNextPage() const { return Get<std::int32_t>(kNextPageOffset); }
  void SetNextPage(std::int32_t page_no) { Put<std::int32_t>(kNextPageOffset, page_no); }
  std::uint8_t GetFormatFlag() const { return GetBuffer()[kFormatFlagOffset]; }
  bool HasExtraBytes() const { return GetBuffer()[kExtraBytesFlagOffset] != 0; }
  std::int32_t GetKeySize() const { return Get<std::uint16_t>(kKeySizeOffset); }
  std::int32_t GetEntryCount() const { return Get<std::uint16_t>(kEntryCountOffset); }
  void SetEntryCount(std::int32_t count) {
    Put<std::uint16_t>(kEntryCountOffset, static_cast<std::uint16_t>(count));
  }
  std::int32_t GetExtraHeaderSize() const { return Get<std::uint16_t>(kExtraHeaderSizeOffset); }

  std::int32_t GetReferenceSize() const { return IsLeaf() ? kLeafReferenceSize : kNodeReferenceSize; }
  std::int32_t GetEntrySize() const {
    return GetKeySize() + GetReferenceSize() + (HasExtraBytes() ? kExtraEntryBytes : 0);
  }
  std::int32_t GetEntriesOffset() const { return kHeaderSize + GetExtraHeaderSize(); }
  std::uint8_t* EntryAt(std::int32_t i) const { return GetBuffer() + GetEntriesOffset() + i * GetEntrySize(); }
  std::uint8_t* ReferenceAt(std::int32_t i) const { return EntryAt(i) + GetKeySize(); }
  // The child page number of node entry i.
  std::int32_t ChildAt(std::int32_t i) const {
    std::int32_t child;
    std::memcpy(&child, ReferenceAt(i), kNodeReferenceSize);
    return child;
  }
  void SetEntryKey(std::int32_t i, const std::uint8_t* key) { std::memcpy(EntryAt(i), key, GetKeySize()); }

  // Makes the page an empty root leaf for the index's key size.
  void InitRootLeaf();
  // Copies the source's header and its entries start .. start + count - 1
  // to entry 0; the entry count becomes count.
  void CopyEntriesFrom(const TQBXBTreePage& source, std::int32_t start, std::int32_t count);
  // Adds the source's entries after the last entry.
  void AppendEntriesFrom(const TQBXBTreePage& source, std::int32_t start, std::int32_t count);
  // Moves the entries up by count places and puts the source's entries first.
  void PrependEntriesFrom(const TQBXBTreePage& source, std::int32_t start, std::int32_t count);

  // Binary search for key among entries low .. n - 1; outcome says whether
  // the key was there.
  std::int32_t FindKeyPosition(const std::uint8_t* key, std::int32_t low, KeyMatch mode,
                               KeySearch& outcome) const;
  // Inserts (key, reference) at position; a null key leaves the key zero.
  // Enlarges the buffer when the page is full.
  void InsertEntryAt(const std::uint8_t* key, const void* reference, std::int32_t position);
  // Raises 20025 on a page without entries.
  void RemoveEntryAt(std::int32_t position);

  bool HasRoomForEntry() const;
  bool IsOverfull() const;
  bool IsUnderfull() const;
  // Whether this page's entries fit into the sibling beside its own.
  bool CanMergeInto(const TQBXBTreePage& sibling) const;

  int CompareKeyAt(const std::uint8_t* key, std::int32_t i) const {
    return keys_.CompareKeys(key, EntryAt(i));
  }
  // Order of leaf entries: key, then record reference.
  int CompareEntryAt(const std::uint8_t* key, const std::uint8_t* reference, std::int32_t i) const {
    const int c = CompareKeyAt(key, i);
    return c != 0 ? c : CompareReferences(reference, ReferenceAt(i));
  }
  // First leaf entry not below (key, reference): where it is or would go.
  std::int32_t LowerBoundEntry(const std::uint8_t* key, const std::uint8_t* reference) const;
  // First entry from low on whose key is above key (after_equal) or not
  // below it; by bisection, so a long run of equal keys costs no walk.
  std::int32_t KeyBound(const std::uint8_t* key, std::int32_t low, bool after_equal) const;
  // -1, 0 or 1: page number first, then item number.
  static int CompareReferences(const std::uint8_t* reference1, const std::uint8_t* reference2);
  bool SameReferenceAt(const std::uint8_t* reference, std::int32_t i) const {
    return TQBXBTreeKeyRef::SameReference(reference, ReferenceAt(i), kLeafReferenceSize);
  }
  const TQBXBTreeKeyRef& Keys() const { return keys_; }

 private:
  template <typename T>
  T Get(std::int32_t offset) const {
    T value;
    std::memcpy(&value, GetBuffer() + offset, sizeof(T));
    return value;
  }
  template <typename T>
  void Put(std::int32_t offset, T value) {
    std::memcpy(GetBuffer() + offset, &value, sizeof(T));
  }
  // Bytes the page occupies with count entries.
  std::int32_t BytesFor(std::int32_t count) const {
    return count * GetEntrySize() + GetExtraHeaderSize() + kHeaderSize;
  }

  const TQBXBTreeKeyRef& keys_;  // the index's key layout
};

}  // namespace qbx
