// TQBXDistinctKeys: the keys of the rows an operator has taken so far, each
// with a count, so that each further row costs a lookup in memory instead
// of a key search in a table: DISTINCT keeps a row whose key is new, the
// set operations count the rows of each key.
//
// A row's key is handed in as the values the row holds (borrowed bytes, no
// value object built per key) and compared as the engine compares values:
// texts by the collation (case-insensitively where asked), numbers of two
// types by value, two NULLs alike, as SQL's DISTINCT and set operations
// want. Equal bytes are equal values: a key whose exact bytes were met
// before is found through their hash, and only a new spelling is compared
// in order with the kept keys, once. While every key holds only NULLs,
// integers and printable ASCII texts compared with regard to case (each
// column one of the two kinds throughout), unequal bytes are unequal
// values as well: a new key then costs no comparison at all, and the kept
// keys are put in order only once a key of another kind comes. Rows that
// arrive ordered by the key cost one comparison with the row before, and
// a key of one text column spelled as one of the first few met costs one
// comparison of its bytes.
//
// Thread safety: used by the owner's thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/sql/operators/exact_key_index.h"
#include "engine/sql/operators/few_spellings.h"
#include "engine/sql/operators/held_bytes.h"
#include "engine/sql/operators/held_row.h"

namespace qbx {

// Whether equal keys arrive next to each other (the rows come in key order).
enum class TQBXKeyArrival { kAnyOrder, kKeyOrder };

class TQBXDistinctKeys {
 public:
  // One row's key: its values in key column order, borrowed.
  using Key = std::vector<TQBXHeldValue>;

  // One entry per key column: whether it compares without regard to case.
  TQBXDistinctKeys(std::vector<bool> case_insensitive, TQBXKeyArrival arrival);
  TQBXDistinctKeys(const TQBXDistinctKeys&) = delete;
  TQBXDistinctKeys& operator=(const TQBXDistinctKeys&) = delete;

  // Whether no equal key was added before; a new key is copied and kept.
  // REQUIRES: key holds ColumnCount() values.
  bool AddIfNew(const Key& key);
  // The count kept with the key equal to key; a new key is copied and kept
  // with a count of 0. REQUIRES: any order of arrival.
  std::int64_t& CountOf(const Key& key);
  // The count kept with the key equal to key; null when there is none.
  // REQUIRES: any order of arrival.
  std::int64_t* Find(const Key& key);
  std::size_t ColumnCount() const { return case_insensitive_.size(); }

 private:
  struct Less {
    const std::vector<bool>* case_insensitive;  // the owner's
    bool operator()(const Key& a, const Key& b) const;
  };
  struct KeptKey {
    std::size_t first;  // its first value in kept_values_
    std::int64_t count = 0;
  };
  // What a column has held so far, for keys whose bytes decide equality.
  enum class PlainKind : std::uint8_t { kNone, kInteger, kPrintableText };

  // The count of key's entry; with add a new key gets one (added says so),
  // else a new key answers null.
  std::int64_t* Entry(const Key& key, bool add, bool& added);
  // The same, found by the key's exact bytes or, failing them, in order.
  std::int64_t* EntryOfBytes(const Key& key, bool add, bool& added);
  // Whether key's values are plain (NULL, integer, printable ASCII text
  // compared with regard to case), each of its column's kind so far; with
  // take, its kinds become the columns' kinds.
  bool IsPlain(const Key& key, bool take);
  // Copies key into bytes_ and keeps it with a count of 0.
  KeptKey& Keep(const Key& key);
  // A kept key's values, as the ordered keys hold them.
  Key KeyOf(const KeptKey& kept) const;
  // Puts every kept key into ordered_, once.
  void OrderKeptKeys();
  // Whether key equals the key added last (key order).
  bool SameAsLast(const Key& key);

  std::vector<bool> case_insensitive_;  // per key column
  TQBXKeyArrival arrival_;
  TQBXHeldBytes bytes_;                 // the kept keys' values (any order)
  std::deque<KeptKey> kept_;            // every key kept, in arrival order; entries never move
  // The kept keys' values, ColumnCount() per key, in kept_'s order: one
  // run of them rather than an allocation per key.
  std::deque<TQBXHeldValue> kept_values_;
  std::vector<PlainKind> plain_kinds_;  // per column, while every kept key is plain
  bool ordered_ready_ = false;          // ordered_ holds every kept key
  std::map<Key, std::int64_t*, Less> ordered_;  // kept keys in order -> their counts
  // Exact key bytes (ExactKeyBytes) -> the count of their key in kept_.
  TQBXExactKeyIndex<std::int64_t> exact_;
  std::string key_bytes_;               // the key looked up, as exact bytes
  // A one-text-column key's first spellings -> their counts, asked before
  // any key bytes are built; their texts copied into bytes_.
  TQBXFewSpellings<std::int64_t> spellings_;
  bool has_last_ = false;               // key order: a key was added
  bool last_exact_ = false;             // ... and last_bytes_ holds its exact bytes
  std::string last_bytes_;
  std::vector<std::vector<std::uint64_t>> last_values_;  // per column the last key's bytes, 8-aligned
  Key last_;                            // the last key, its values in last_values_
};

}  // namespace qbx
