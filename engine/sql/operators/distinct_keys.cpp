// DISTINCT and set-operation keys: exact bytes first, values in order after.
#include "engine/sql/operators/distinct_keys.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "engine/core/values/field_types.h"
#include "engine/core/values/variant.h"
#include "engine/sql/operators/exact_key_bytes.h"

namespace qbx {

// Decides whether a row's key was met before and keeps a count per distinct key. With rows in key
// order, AddIfNew compares each key only with the last one, held in last_values_. Otherwise a
// lookup tries the cheapest test first: the few spellings, then the exact bytes, then the ordered
// map. All three lead to the same count inside kept_, whose entries stay put. The map stays empty
// until a key comes whose bytes alone cannot prove it new; from then on it holds every kept key.
TQBXDistinctKeys::TQBXDistinctKeys(std::vector<bool> case_insensitive, TQBXKeyArrival arrival)
    : case_insensitive_(std::move(case_insensitive)),
      arrival_(arrival),
      plain_kinds_(case_insensitive_.size(), PlainKind::kNone),
      ordered_(Less{&case_insensitive_}),
      last_values_(case_insensitive_.size()),
      last_(case_insensitive_.size()) {}

// The first column that differs decides, so keys sort column by column; both keys must have one
// value per entry of case_insensitive.
bool TQBXDistinctKeys::Less::operator()(const Key& a, const Key& b) const {
  for (std::size_t i = 0; i < a.size(); ++i) {
    const int order = held_row::Compare(a[i], b[i], (*case_insensitive)[i]);
    if (order != 0) return order < 0;
  }
  return false;
}

bool TQBXDistinctKeys::AddIfNew(const Key& key) {
  if (arrival_ == TQBXKeyArrival::kKeyOrder) return !SameAsLast(key);
  bool added = false;
  // The count rises for repeats too: a key added three times stands at 3, and only the first call
  // returns true.
  ++*Entry(key, true, added);
  return added;
}

std::int64_t& TQBXDistinctKeys::CountOf(const Key& key) {
  bool added = false;
  // With add set, Entry gives a count for every key, so the dereference needs no null check.
  return *Entry(key, true, added);
}

std::int64_t* TQBXDistinctKeys::Find(const Key& key) {
  bool added = false;
  return Entry(key, false, added);
}

std::int64_t* TQBXDistinctKeys::Entry(const Key& key, bool add, bool& added) {
  TQBXFewSpellings<std::int64_t>::Text text;
  // The size is clamped at 0 because a negative one would turn into a huge length when cast to
  // size_t.
  const bool few = spellings_.Asked() && key.size() == 1 &&
                   spellings_.Measure(key[0], static_cast<std::size_t>(std::max(key[0].size, 0)), text);
  if (few) {
    if (std::int64_t* count = spellings_.Find(text)) return count;
  }
  std::int64_t* count = EntryOfBytes(key, add, added);
  // The key's bytes are borrowed, and a kept key may be spelled otherwise:
  // the spelling keeps a copy of its own.
  if (few && count != nullptr) {
    const auto* kept = bytes_.Copy(text.text, std::max<std::size_t>(text.length, 1));
    spellings_.Add(text, reinterpret_cast<const char*>(kept), count);
  }
  return count;
}

std::int64_t* TQBXDistinctKeys::EntryOfBytes(const Key& key, bool add, bool& added) {
  const bool exact = ExactKeyBytes(key, key_bytes_);
  // Hashed once here, then used for both the lookup and the later Add.
  const std::size_t hash = exact ? exact_.HashOf(key_bytes_) : 0;
  if (exact) {
    if (std::int64_t* count = exact_.Find(key_bytes_, hash)) return count;
  }
  // Once ordered_ is ready this shortcut stays off, since a kept key may then be of a kind that
  // plain_kinds_ does not record.
  if (exact && !ordered_ready_ && IsPlain(key, add)) {
    // Plain keys of other bytes are other values: the key is new.
    if (!add) return nullptr;
    KeptKey& kept = Keep(key);
    exact_.Add(key_bytes_, hash, &kept.count);
    added = true;
    return &kept.count;
  }
  // A new spelling may still equal a kept key by value: the ordered keys
  // decide, once per spelling.
  OrderKeptKeys();
  auto at = ordered_.lower_bound(key);
  // lower_bound gives the first kept key not less than key; if key is not less than it either, the
  // two are equal. With a case-insensitive column, ABC lands on a kept abc and shares its count.
  if (at == ordered_.end() || ordered_.key_comp()(key, at->first)) {
    if (!add) return nullptr;
    KeptKey& kept = Keep(key);
    at = ordered_.emplace_hint(at, KeyOf(kept), &kept.count);
    added = true;
  }
  // Files this spelling under the equal key's count, so its next arrival ends at the byte lookup,
  // even when this call was only a Find.
  if (exact) exact_.Add(key_bytes_, hash, at->second);
  return at->second;
}

// Checks every column before recording any kind, so a key refused at its second column leaves the
// first column's kind unchanged.
bool TQBXDistinctKeys::IsPlain(const Key& key, bool take) {
  std::string_view printable;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const TQBXHeldValue& value = key[i];
    // A NULL fits either kind and leaves the column's kind open.
    if (value.data == nullptr) continue;
    PlainKind kind = PlainKind::kNone;
    if (IsIntegerBaseType(value.type)) {
      kind = PlainKind::kInteger;
    } else if ((value.type == kBaseChar || value.type == kBaseString) && !case_insensitive_[i] &&
               IsPrintableNarrowText(value.data, value.size, printable)) {
      // Two printable ASCII texts are equal by the collation only when identical.
      kind = PlainKind::kPrintableText;
    } else {
      return false;
    }
    // An integer and a text may still be equal values.
    if (plain_kinds_[i] != PlainKind::kNone && plain_kinds_[i] != kind) return false;
  }
  // A mere lookup keeps no key, so it must not fix a column's kind.
  if (!take) return true;
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (key[i].data == nullptr) continue;
    plain_kinds_[i] = IsIntegerBaseType(key[i].type) ? PlainKind::kInteger : PlainKind::kPrintableText;
  }
  return true;
}

// Must run before a new key is kept, or that key would enter ordered_ here and then be found as
// its own equal.
void TQBXDistinctKeys::OrderKeptKeys() {
  if (ordered_ready_) return;
  for (KeptKey& kept : kept_) ordered_.emplace(KeyOf(kept), &kept.count);
  ordered_ready_ = true;
}

TQBXDistinctKeys::KeptKey& TQBXDistinctKeys::Keep(const Key& key) {
  // With two columns, the third key's values start at index 4.
  const std::size_t first = kept_values_.size();
  for (const TQBXHeldValue& value : key) {
    TQBXHeldValue& kept = kept_values_.emplace_back();
    held_row::Store(value, kept);
    if (value.data == nullptr) continue;
    // An empty value keeps a place of its own: no data would read as NULL.
    kept.data = value.size > 0 ? bytes_.Copy(value.data, static_cast<std::size_t>(value.size))
                               : bytes_.Take(1);
  }
  kept_.push_back({first, 0});
  return kept_.back();
}

TQBXDistinctKeys::Key TQBXDistinctKeys::KeyOf(const KeptKey& kept) const {
  const auto first = kept_values_.begin() + static_cast<std::ptrdiff_t>(kept.first);
  return Key(first, first + static_cast<std::ptrdiff_t>(ColumnCount()));
}

bool TQBXDistinctKeys::SameAsLast(const Key& key) {
  const bool exact = ExactKeyBytes(key, key_bytes_);
  if (has_last_) {
    // Bytes are compared only when both keys gave exact ones; after a failed ExactKeyBytes the
    // buffer holds nothing usable.
    if (exact && last_exact_ && key_bytes_ == last_bytes_) return true;
    bool same = true;
    for (std::size_t i = 0; same && i < key.size(); ++i) {
      same = held_row::Compare(key[i], last_[i], case_insensitive_[i]) == 0;
    }
    if (same) return true;
  }
  has_last_ = true;
  last_exact_ = exact;
  // The swap avoids a copy; the old bytes left in key_bytes_ are cleared by the next
  // ExactKeyBytes.
  std::swap(last_bytes_, key_bytes_);
  for (std::size_t i = 0; i < key.size(); ++i) {
    last_[i] = key[i];
    if (key[i].data == nullptr) continue;
    std::vector<std::uint64_t>& room = last_values_[i];
    // Rounds up to whole 8-byte words with at least one: size 0 takes 1 word, size 13 takes 2. An
    // empty value thus still gets a non-null address and is not read as NULL.
    room.resize(1 + static_cast<std::size_t>(key[i].size) / sizeof(std::uint64_t));
    if (key[i].size > 0) std::memcpy(room.data(), key[i].data, static_cast<std::size_t>(key[i].size));
    // Set after the resize, which may move the words.
    last_[i].data = reinterpret_cast<const std::uint8_t*>(room.data());
  }
  return false;
}

}  // namespace qbx
