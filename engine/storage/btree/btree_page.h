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
//   10      1      format flag        1 full-width keys, 2 narrowed leaf keys
//   11      1      extra-bytes flag   0 (1: every entry carries 6 more bytes)
//   12      2      stored key size W  uint16
//   14      2      entry count n      uint16
//   16      2      extra header X     uint16, 0
//   18 + X         entries, n of E bytes each, in key order:
//
//   leaf entry:  key (W) | record reference (6: int32 page, uint16 item)
//   node entry:  key (W) | child page number (int32)
//
// E = W + 6 (leaf) or W + 4 (node), plus 6 with the extra-bytes flag.
//
// K is the index's key size. On pages of format 1, and on every node, W = K.
// A leaf of format 2 stores each key's first W bytes only (W <= K): bytes
// W .. K - 1 are zero in every key on the page, so a key's trailing zero
// bytes (a text's padding, the high bytes of a small number) take no room.
// W grows when an entry with more significant bytes comes in, and is copied
// with the header when a page splits. A page's format is its root's, and a
// root's format is decided when the index is created (by the file's format
// version), so files of the full-width format keep it for good.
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

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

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
  // Format flag values: every key at the index's full width, or leaf keys
  // narrowed to the page's stored key size.
  static constexpr std::uint8_t kFullWidthFormat = 1;
  static constexpr std::uint8_t kNarrowKeysFormat = 2;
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
  bool NarrowsKeys() const { return GetFormatFlag() == kNarrowKeysFormat; }
  // W: the bytes each entry's key takes on this page.
  std::int32_t GetStoredKeySize() const { return Get<std::uint16_t>(kKeySizeOffset); }
  // Whether W suits the index's key size and this page's format and level.
  bool StoredKeySizeFits() const {
    const std::int32_t stored = GetStoredKeySize();
    const std::int32_t full = keys_.GetKeySize();
    return NarrowsKeys() && IsLeaf() ? stored <= full : stored == full;
  }
  std::int32_t GetEntryCount() const { return Get<std::uint16_t>(kEntryCountOffset); }
  void SetEntryCount(std::int32_t count) {
    Put<std::uint16_t>(kEntryCountOffset, static_cast<std::uint16_t>(count));
  }
  std::int32_t GetExtraHeaderSize() const { return Get<std::uint16_t>(kExtraHeaderSizeOffset); }

  std::int32_t GetReferenceSize() const { return IsLeaf() ? kLeafReferenceSize : kNodeReferenceSize; }
  std::int32_t GetEntrySize() const { return EntrySizeFor(GetStoredKeySize()); }
  std::int32_t GetEntriesOffset() const { return kHeaderSize + GetExtraHeaderSize(); }
  std::uint8_t* EntryAt(std::int32_t i) const { return GetBuffer() + GetEntriesOffset() + i * GetEntrySize(); }
  std::uint8_t* ReferenceAt(std::int32_t i) const { return EntryAt(i) + GetStoredKeySize(); }
  // The child page number of node entry i.
  std::int32_t ChildAt(std::int32_t i) const {
    std::int32_t child;
    std::memcpy(&child, ReferenceAt(i), kNodeReferenceSize);
    return child;
  }
  // Sets a node entry's key (K bytes). Raises 20020 on a page that stores
  // fewer key bytes than the key has.
  void SetEntryKey(std::int32_t i, const std::uint8_t* key);
  // Entry i's key at the index's full width K. The pointer serves until the
  // next call on this view.
  const std::uint8_t* KeyAt(std::int32_t i) const;
  // Copies entry i's key at full width into key (K bytes).
  void CopyKeyAt(std::int32_t i, std::uint8_t* key) const;

  // Makes the page an empty root leaf for the index's key size, in the
  // given format.
  void InitRootLeaf(std::uint8_t format);
  // Makes the page an empty node: full-width keys whatever its format.
  void BecomeEmptyNode();
  // Whether inserting key needs the page's keys widened to more bytes than
  // the page can hold with one more entry (the caller splits first).
  bool NeedsSplitToWiden(const std::uint8_t* key) const;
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
  // Whether this page's entries fit into the sibling beside its own with a
  // quarter of its entry space to spare; an empty page's always do.
  bool CanMergeInto(const TQBXBTreePage& sibling) const;

  int CompareKeyAt(const std::uint8_t* key, std::int32_t i) const {
    return keys_.CompareKeys(key, KeyAt(i));
  }
  // Order of leaf entries: key, then record reference.
  int CompareEntryAt(const std::uint8_t* key, const std::uint8_t* reference, std::int32_t i) const {
    const int c = CompareKeyAt(key, i);
    return c != 0 ? c : CompareReferences(reference, ReferenceAt(i));
  }
  // First leaf entry not below (key, reference): where it is or would go.
  std::int32_t LowerBoundEntry(const std::uint8_t* key, const std::uint8_t* reference) const {
    return LowerBoundEntryBetween(key, reference, 0, GetEntryCount());
  }
  // LowerBoundEntry by steps doubling outward from hint (any number; one
  // outside 0 .. n is taken as the nearer end): an entry at or beside the
  // hint costs two compares, one k entries away about 2 log2 k.
  std::int32_t LowerBoundEntryNear(const std::uint8_t* key, const std::uint8_t* reference,
                                   std::int32_t hint) const;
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
  std::int32_t EntrySizeFor(std::int32_t stored_key_size) const {
    return stored_key_size + GetReferenceSize() + (HasExtraBytes() ? kExtraEntryBytes : 0);
  }
  // Bytes the page occupies with count entries of a stored key size.
  std::int32_t BytesFor(std::int32_t count, std::int32_t stored_key_size) const {
    return count * EntrySizeFor(stored_key_size) + GetExtraHeaderSize() + kHeaderSize;
  }
  std::int32_t BytesFor(std::int32_t count) const { return BytesFor(count, GetStoredKeySize()); }
  // LowerBoundEntry's answer when it is known to lie in lo .. hi.
  std::int32_t LowerBoundEntryBetween(const std::uint8_t* key, const std::uint8_t* reference,
                                      std::int32_t lo, std::int32_t hi) const;
  // The stored key size this page needs to hold key: W, or key's bytes up
  // to its last non-zero one when that is more on a narrowing leaf.
  std::int32_t StoredKeySizeWith(const std::uint8_t* key) const;
  // Rewrites the entries with stored key size stored_key_size (>= W),
  // enlarging the buffer when they need more than the page.
  void WidenKeys(std::int32_t stored_key_size);
  // Copies count entries of source from start to this page's entry at,
  // converting their keys to this page's stored key size (>= source's).
  void PutEntriesFrom(const TQBXBTreePage& source, std::int32_t start, std::int32_t count,
                      std::int32_t at);

  const TQBXBTreeKeyRef& keys_;  // the index's key layout
  // KeyAt's full-width copy of a narrowed key: inline for the usual sizes.
  static constexpr std::size_t kInlineKeyBytes = 64;
  mutable std::array<std::uint8_t, kInlineKeyBytes> inline_key_{};
  // inline_key_ holds zeros from here on: a search widens many keys of one
  // stored size, and only the first copy needs the tail cleared.
  mutable std::size_t inline_zero_from_ = 0;
  mutable std::vector<std::uint8_t> large_key_;
};

}  // namespace qbx
