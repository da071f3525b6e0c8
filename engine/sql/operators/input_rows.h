// An operator's input held in memory: the values of its output columns, row
// by row in the input's order, and an index from a key to the rows that
// carry it. A join reads its inner input so once and answers every outer
// row's search without asking the inner table again, which a per-row search
// of the table (planning the search, reading its pages) cannot match; a
// grouping walks the ordered index instead of a sorted copy of its input.
//
// Keys compare case-sensitively, a NULL equal to a NULL (as a join's filter
// and a grouping's key change compare them). Integer keys (every key column an integer on both sides)
// are hashed by value; others are kept in order and compared as values.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/values/variant.h"
#include "engine/sql/operators/exact_key_index.h"
#include "engine/sql/operators/few_spellings.h"
#include "engine/sql/operators/held_bytes.h"
#include "engine/sql/operators/held_row.h"
#include "engine/sql/operators/integer_key_index.h"

namespace qbx {

class TQBXAOBase;
class TQBXDataSet;

class TQBXInputRows {
 public:
  using Key = std::vector<std::unique_ptr<TQBXVariant>>;
  struct KeyLess {
    bool operator()(const Key& a, const Key& b) const;
  };

  // Reads every row of input (materialised), keyed by its key_columns;
  // integer_keys: every key column, and every key looked up, holds integers.
  TQBXInputRows(TQBXAOBase& input, const std::vector<std::int32_t>& key_columns,
                    bool integer_keys);
  TQBXInputRows(const TQBXInputRows&) = delete;
  TQBXInputRows& operator=(const TQBXInputRows&) = delete;

  std::int32_t RowCount() const { return row_count_; }
  // Key order, NULL first; each key's rows in input order. Empty with integer keys.
  const auto& OrderedIndex() const { return index_; }
  // The rows whose key equals key, in input order; empty when none.
  std::span<const std::int32_t> Find(const Key& key) const;
  // One value of an integer key: NULL, or the integer of whatever width.
  struct IntegerValue {
    bool null = true;
    std::int64_t value = 0;
  };
  // The value of an integer column as a key holds it, without a conversion
  // of integer storage types.
  static IntegerValue IntegerValueOf(const TQBXVariant& value);
  // The same as Find for an integer key given by its values, which a
  // caller takes from borrowed bytes. REQUIRES: integer keys.
  std::span<const std::int32_t> FindIntegers(std::span<const IntegerValue> key) const;
  // Whether input column is held (it is an output column of the input).
  bool Holds(std::int32_t column) const;
  // value becomes the row's value of column, borrowing the held bytes
  // (which live as long as this object) or with copy_data a copy.
  // REQUIRES: Holds(column), row in range.
  void Read(std::int32_t row, std::int32_t column, TQBXVariant& value, bool copy_data) const;
  // Starts loading row's values: a caller walking rows out of their input
  // order (a key's rows) asks for one a few rows ahead. REQUIRES: row in range.
  void Prefetch(std::int32_t row) const { __builtin_prefetch(rows_[static_cast<std::size_t>(row)]); }
  // The same value as it is held. REQUIRES: as Read.
  TQBXHeldValue Held(std::int32_t row, std::int32_t column) const {
    return held_row::Unpack(rows_[static_cast<std::size_t>(row)], width_,
                            slots_[static_cast<std::size_t>(column)]);
  }

 private:

  // A key's values, borrowed.
  using KeyValues = std::vector<const TQBXVariant*>;
  static KeyValues ValuesOf(const Key& key);

  // The bytes an integer key of several columns (or a NULL) is hashed by:
  // per column a NULL flag and the value.
  static std::string IntegerKeyBytes(std::span<const IntegerValue> key);
  // Whether key goes to one_integer_ rather than hashed_.
  static bool IsOneInteger(std::span<const IntegerValue> key) { return key.size() == 1 && !key[0].null; }
  // Into bytes, the key's exact bytes (exact_key_bytes.h): equal bytes
  // mean equal keys. False for a key whose bytes do not settle it.
  static bool ExactKeyBytes(const KeyValues& key, std::string& bytes);
  // The dataset whose cursor can walk input's rows: every held column a
  // plain field (no BLOB) of the table input presents; null otherwise.
  static TQBXDataSet* TableReadStraight(TQBXAOBase& input);
  // Packs row_values_ as the next row and indexes it under its key.
  void KeepRow(const std::vector<std::int32_t>& key_columns);
  // The rows of key's entry in the ordered index, made (with a copy of the
  // key) when it has none.
  // first: the held value of key's first column.
  std::vector<std::int32_t>& OrderedEntry(const KeyValues& key, const TQBXHeldValue& first);
  // The same, found through the exact key bytes.
  std::vector<std::int32_t>& ExactEntry(const KeyValues& key);

  bool integer_keys_;
  std::vector<std::int32_t> slots_;  // per input column: its place in a row, -1 when not held
  std::int32_t width_ = 0;            // values held per row
  std::int32_t row_count_ = 0;
  TQBXHeldBytes bytes_;               // the packed rows
  std::vector<const std::uint8_t*> rows_;  // per row its packed values (held_row) in bytes_
  std::vector<TQBXHeldValue> row_values_;  // the row being read
  std::deque<TQBXVariant> key_values_;     // the row's key columns, borrowing its bytes
  KeyValues row_key_;                      // key_values_ as a key
  // key -> rows, in input order: one of the two, as integer_keys_ says
  std::map<Key, std::vector<std::int32_t>, KeyLess> index_;
  // With integer keys: a key of one present integer in one_integer_, any
  // other in hashed_.
  TQBXIntegerKeyIndex one_integer_;
  std::unordered_map<std::string, std::vector<std::int32_t>> hashed_;
  std::vector<IntegerValue> row_integers_;  // KeepRow's work buffer
  // Exact key bytes -> their entry in index_: texts compare by collation,
  // dear per row, while rows of byte-equal keys need no comparison at all.
  TQBXExactKeyIndex<std::vector<std::int32_t>> exact_;
  std::string key_bytes_;  // ExactEntry's work buffer
  // The first spellings of a one-text-column key -> their entries in index_.
  TQBXFewSpellings<std::vector<std::int32_t>> spellings_;
};

}  // namespace qbx
