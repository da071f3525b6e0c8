// B-tree page primitives: header set-up, entry moves, search in one page,
// capacity tests.
#include "engine/storage/btree/btree_page.h"

#include <algorithm>

#include "engine/core/base/exception.h"

namespace qbx {

void TQBXBTreePage::InitRootLeaf(std::uint8_t format) {
  std::uint8_t* buffer = GetBuffer();
  std::memset(buffer, 0, kHeaderSize);
  SetRoot(true);
  SetLeaf(true);
  SetPriorPage(-1);
  SetNextPage(-1);
  buffer[kFormatFlagOffset] = format;
  buffer[kExtraBytesFlagOffset] = 0;
  // A narrowing leaf starts with no key bytes: they come with its keys.
  const std::int32_t stored = format == kNarrowKeysFormat ? 0 : keys_.GetKeySize();
  Put<std::uint16_t>(kKeySizeOffset, static_cast<std::uint16_t>(stored));
  SetEntryCount(0);
  Put<std::uint16_t>(kExtraHeaderSizeOffset, 0);
  SetDirty(true);
}

void TQBXBTreePage::BecomeEmptyNode() {
  SetLeaf(false);
  SetEntryCount(0);
  Put<std::uint16_t>(kKeySizeOffset, static_cast<std::uint16_t>(keys_.GetKeySize()));
  SetDirty(true);
}

const std::uint8_t* TQBXBTreePage::KeyAt(std::int32_t i) const {
  const std::size_t full = static_cast<std::size_t>(keys_.GetKeySize());
  if (GetStoredKeySize() == static_cast<std::int32_t>(full)) return EntryAt(i);
  if (full > inline_key_.size()) {
    large_key_.resize(full);
    CopyKeyAt(i, large_key_.data());
    return large_key_.data();
  }
  const std::size_t stored = std::min(static_cast<std::size_t>(GetStoredKeySize()), full);
  std::memcpy(inline_key_.data(), EntryAt(i), stored);
  if (inline_zero_from_ > stored) {
    std::memset(inline_key_.data() + stored, 0, inline_zero_from_ - stored);
  }
  inline_zero_from_ = stored;
  return inline_key_.data();
}

void TQBXBTreePage::CopyKeyAt(std::int32_t i, std::uint8_t* key) const {
  const std::size_t full = static_cast<std::size_t>(keys_.GetKeySize());
  const std::size_t stored = std::min(static_cast<std::size_t>(GetStoredKeySize()), full);
  std::memcpy(key, EntryAt(i), stored);
  std::memset(key + stored, 0, full - stored);
}

void TQBXBTreePage::SetEntryKey(std::int32_t i, const std::uint8_t* key) {
  if (StoredKeySizeWith(key) > GetStoredKeySize()) throw EQBXException::Create(20020, "Internal index error");
  std::memcpy(EntryAt(i), key, GetStoredKeySize());
}

std::int32_t TQBXBTreePage::StoredKeySizeWith(const std::uint8_t* key) const {
  std::int32_t stored = GetStoredKeySize();
  if (key == nullptr || !NarrowsKeys() || !IsLeaf()) return stored;
  for (std::int32_t width = keys_.GetKeySize(); width > stored; --width) {
    if (key[width - 1] != 0) return width;
  }
  return stored;
}

bool TQBXBTreePage::NeedsSplitToWiden(const std::uint8_t* key) const {
  const std::int32_t stored = StoredKeySizeWith(key);
  // Below three entries a split cannot help; such a page widens and splits
  // as a full-width one would.
  return stored > GetStoredKeySize() && GetEntryCount() >= 3 &&
         BytesFor(GetEntryCount() + 1, stored) > GetPageSize();
}

void TQBXBTreePage::WidenKeys(std::int32_t stored_key_size) {
  const std::int32_t old_stored = GetStoredKeySize();
  if (stored_key_size <= old_stored) return;
  const std::int32_t n = GetEntryCount();
  const std::size_t needed = static_cast<std::size_t>(BytesFor(n, stored_key_size));
  if (GetPage()->GetBufferSize() < needed) EnlargeBuffer(needed);
  const std::int32_t old_entry = EntrySizeFor(old_stored);
  const std::int32_t new_entry = EntrySizeFor(stored_key_size);
  const std::int32_t tail = old_entry - old_stored;  // reference and extra bytes
  std::uint8_t* entries = GetBuffer() + GetEntriesOffset();
  // From the last entry down, so that no entry is overwritten before it moves.
  for (std::int32_t i = n - 1; i >= 0; --i) {
    std::uint8_t* from = entries + static_cast<std::size_t>(i) * old_entry;
    std::uint8_t* to = entries + static_cast<std::size_t>(i) * new_entry;
    std::memmove(to + stored_key_size, from + old_stored, tail);
    std::memmove(to, from, old_stored);
    std::memset(to + old_stored, 0, stored_key_size - old_stored);
  }
  Put<std::uint16_t>(kKeySizeOffset, static_cast<std::uint16_t>(stored_key_size));
}

void TQBXBTreePage::PutEntriesFrom(const TQBXBTreePage& source, std::int32_t start,
                                   std::int32_t count, std::int32_t at) {
  const std::int32_t stored = GetStoredKeySize();
  const std::int32_t source_stored = source.GetStoredKeySize();
  if (source_stored == stored) {
    MoveBuffer(source.EntryAt(start), EntryAt(at), static_cast<std::size_t>(count) * GetEntrySize());
    return;
  }
  const std::int32_t tail = GetEntrySize() - stored;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint8_t* from = source.EntryAt(start + i);
    std::uint8_t* to = EntryAt(at + i);
    std::memcpy(to, from, source_stored);
    std::memset(to + source_stored, 0, stored - source_stored);
    std::memcpy(to + stored, from + source_stored, tail);
  }
}

void TQBXBTreePage::CopyEntriesFrom(const TQBXBTreePage& source, std::int32_t start,
                                    std::int32_t count) {
  std::memcpy(GetBuffer(), source.GetBuffer(), source.GetEntriesOffset());
  MoveBuffer(source.EntryAt(start), EntryAt(0), static_cast<std::size_t>(count) * GetEntrySize());
  SetEntryCount(count);
  SetDirty(true);
}

void TQBXBTreePage::AppendEntriesFrom(const TQBXBTreePage& source, std::int32_t start,
                                      std::int32_t count) {
  WidenKeys(source.GetStoredKeySize());
  const std::int32_t n = GetEntryCount();
  PutEntriesFrom(source, start, count, n);
  SetEntryCount(n + count);
  SetDirty(true);
}

void TQBXBTreePage::PrependEntriesFrom(const TQBXBTreePage& source, std::int32_t start,
                                       std::int32_t count) {
  WidenKeys(source.GetStoredKeySize());
  const std::int32_t n = GetEntryCount();
  MoveBuffer(EntryAt(0), EntryAt(count), static_cast<std::size_t>(n) * GetEntrySize());
  PutEntriesFrom(source, start, count, 0);
  SetEntryCount(n + count);
  SetDirty(true);
}

std::int32_t TQBXBTreePage::FindKeyPosition(const std::uint8_t* key, std::int32_t low,
                                            KeyMatch mode, KeySearch& outcome) const {
  const std::int32_t n = GetEntryCount();
  if (n == 0) {
    outcome = KeySearch::kPageEmpty;
    return 0;
  }
  // A node with a single entry has nothing to compare: entry 0's key is not
  // a separator, and every key belongs to child 0.
  std::int32_t lo = low;
  std::int32_t hi = n - 1;
  while (lo <= hi) {
    const std::int32_t mid = (lo + hi) / 2;
    const int c = CompareKeyAt(key, mid);
    if (c < 0) {
      hi = mid - 1;
    } else if (c > 0) {
      lo = mid + 1;
    } else {
      std::int32_t position = mid;
      if (mode == KeyMatch::kLeftmost) {
        while (position - 1 >= low && CompareKeyAt(key, position - 1) == 0) --position;
      } else if (mode == KeyMatch::kRightmost) {
        while (position + 1 <= n - 1 && CompareKeyAt(key, position + 1) == 0) ++position;
      }
      outcome = KeySearch::kFound;
      return position;
    }
  }
  outcome = KeySearch::kNotFound;
  return lo;
}

std::int32_t TQBXBTreePage::LowerBoundEntryBetween(const std::uint8_t* key,
                                                   const std::uint8_t* reference, std::int32_t lo,
                                                   std::int32_t hi) const {
  while (lo < hi) {
    const std::int32_t mid = lo + (hi - lo) / 2;
    if (CompareEntryAt(key, reference, mid) > 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

std::int32_t TQBXBTreePage::LowerBoundEntryNear(const std::uint8_t* key,
                                                const std::uint8_t* reference,
                                                std::int32_t hint) const {
  const std::int32_t n = GetEntryCount();
  hint = std::clamp(hint, 0, n);
  // Entries before lo are below (key, reference), those from hi on are not.
  std::int32_t lo = 0;
  std::int32_t hi = n;
  const bool after_hint = hint < n && CompareEntryAt(key, reference, hint) > 0;
  if (after_hint) {
    lo = hint + 1;
  } else {
    hi = hint;
  }
  // Steps double away from the hint until an entry on the far side of the
  // answer closes the range the bisection then takes.
  for (std::int32_t step = 1;; step *= 2) {
    const std::int32_t probe = after_hint ? lo + step - 1 : hi - step;
    if (probe < 0 || probe >= n) break;
    if (CompareEntryAt(key, reference, probe) > 0) {
      lo = probe + 1;
      if (!after_hint) break;
    } else {
      hi = probe;
      if (after_hint) break;
    }
  }
  return LowerBoundEntryBetween(key, reference, lo, hi);
}

std::int32_t TQBXBTreePage::KeyBound(const std::uint8_t* key, std::int32_t low,
                                     bool after_equal) const {
  std::int32_t lo = low;
  std::int32_t hi = std::max(GetEntryCount(), low);
  while (lo < hi) {
    const std::int32_t mid = lo + (hi - lo) / 2;
    const int c = CompareKeyAt(key, mid);
    if (c > 0 || (after_equal && c == 0)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

int TQBXBTreePage::CompareReferences(const std::uint8_t* reference1,
                                     const std::uint8_t* reference2) {
  std::int32_t page1;
  std::int32_t page2;
  std::memcpy(&page1, reference1, sizeof page1);
  std::memcpy(&page2, reference2, sizeof page2);
  if (page1 != page2) return page1 < page2 ? -1 : 1;
  std::uint16_t item1;
  std::uint16_t item2;
  std::memcpy(&item1, reference1 + kReferenceItemOffset, sizeof item1);
  std::memcpy(&item2, reference2 + kReferenceItemOffset, sizeof item2);
  if (item1 != item2) return item1 < item2 ? -1 : 1;
  return 0;
}

void TQBXBTreePage::InsertEntryAt(const std::uint8_t* key, const void* reference,
                                  std::int32_t position) {
  const std::int32_t n = GetEntryCount();
  // A position from a damaged image's path would move bytes outside the page.
  if (position < 0 || position > n) throw EQBXException::Create(20020, "Internal index error");
  WidenKeys(StoredKeySizeWith(key));
  const std::int32_t entry_size = GetEntrySize();
  if (!HasRoomForEntry()) {
    const std::size_t needed =
        std::max<std::size_t>(GetPageSize() + entry_size, BytesFor(n + 1));
    if (GetPage()->GetBufferSize() < needed) EnlargeBuffer(needed);
  }
  MoveBuffer(EntryAt(position), EntryAt(position + 1),
             static_cast<std::size_t>(n - position) * entry_size);
  std::uint8_t* entry = EntryAt(position);
  std::memset(entry, 0, entry_size);
  if (key != nullptr) std::memcpy(entry, key, GetStoredKeySize());
  std::memcpy(entry + GetStoredKeySize(), reference, GetReferenceSize());
  SetEntryCount(n + 1);
}

void TQBXBTreePage::RemoveEntryAt(std::int32_t position) {
  const std::int32_t n = GetEntryCount();
  if (n < 1) throw EQBXException::Create(20025, "Index error: page is empty");
  if (position < 0 || position >= n) throw EQBXException::Create(20020, "Internal index error");
  MoveBuffer(EntryAt(position + 1), EntryAt(position),
             static_cast<std::size_t>(n - position - 1) * GetEntrySize());
  SetEntryCount(n - 1);
}

bool TQBXBTreePage::HasRoomForEntry() const {
  return BytesFor(GetEntryCount() + 1) <= GetPageSize();
}

bool TQBXBTreePage::IsOverfull() const { return BytesFor(GetEntryCount()) > GetPageSize(); }

bool TQBXBTreePage::IsUnderfull() const {
  return !IsRoot() && GetEntryCount() * GetEntrySize() <
                          (GetPageSize() - GetExtraHeaderSize() - kHeaderSize) / 2;
}

bool TQBXBTreePage::CanMergeInto(const TQBXBTreePage& sibling) const {
  // The merged keys take the wider of the two stored key sizes.
  const std::int32_t stored = std::max(GetStoredKeySize(), sibling.GetStoredKeySize());
  const std::int32_t merged = BytesFor(GetEntryCount() + sibling.GetEntryCount(), stored);
  // An empty page always goes, into a sibling that may end exactly full
  // (the bound of HasRoomForEntry): it adds nothing to it.
  if (GetEntryCount() == 0) return merged <= sibling.GetPageSize();
  // Otherwise the merged page keeps a quarter of its entry space free. A
  // page just split holds half its entries; filled to the brim again by the
  // first delete that makes it underfull, it would split again at the next
  // insert, and a key moving back and forth between the two (a counter
  // raised by each change) would allocate and free a page every time.
  const std::int32_t overhead = GetExtraHeaderSize() + kHeaderSize;
  const std::int32_t entry_space = sibling.GetPageSize() - overhead;
  return merged - overhead <= entry_space - entry_space / 4;
}

}  // namespace qbx
