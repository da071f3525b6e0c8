// TQBXBTreeKeyRef: the key layout of one B-tree index and the order of its
// keys.
//
// A key is K bytes built from a record buffer, one part per index column in
// column order:
//
//   part offset  width        content
//   0            1            NULL flag: 1 the field is NULL, 0 it holds a value
//   1            data size    the field's bytes exactly as in the record buffer
//                             (zero when NULL)
//
// K = sum over the columns of (data size + 1). Record buffers start with the
// NULL bitmap (bit n of byte n div 8, least significant first, set = NULL).
//
// Order: column by column up to the compare column count; NULL sorts before
// every value and two NULLs are equal; values compare as their storage type
// (texts by the engine's collation, optionally case-insensitive); a
// descending column negates its result. References play no part in order.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/base/memory_manager.h"
#include "engine/core/values/field_types.h"

namespace qbx {

class TQBXFieldDefs;
class TQBXIndexDef;

// One column of a key layout.
struct TQBXBTreeKeyColumn {
  std::int32_t key_offset = 0;    // offset of the part in the key
  std::int32_t data_offset = 0;   // offset of the field's data in the record buffer
  std::int32_t field_no = 0;      // the field's number in the table (its NULL bit)
  std::int32_t part_size = 0;     // data size + 1
  BaseFieldType base_type = kBaseNone;
  bool descending = false;
  bool case_insensitive = false;
};

class TQBXBTreeKeyRef {
 public:
  explicit TQBXBTreeKeyRef(std::uint16_t reference_size = 6) : reference_size_(reference_size) {}
  TQBXBTreeKeyRef(const TQBXBTreeKeyRef&) = delete;
  TQBXBTreeKeyRef& operator=(const TQBXBTreeKeyRef&) = delete;

  // Builds the columns from an index definition and the table's fields.
  // Raises 20045 without field definitions and 20043 for a column that names
  // no field.
  void Init(const TQBXIndexDef& definition, const TQBXFieldDefs* fields);
  // Appends a column for a field of data_size bytes at data_offset of the
  // record buffer; the compare column count follows the column count.
  void AddColumn(std::int32_t data_offset, std::int32_t field_no, std::int32_t data_size,
                 BaseFieldType base_type, bool descending, bool case_insensitive);

  std::int32_t GetKeySize() const { return key_size_; }
  std::uint16_t GetReferenceSize() const { return reference_size_; }
  std::int32_t GetColumnCount() const { return static_cast<std::int32_t>(columns_.size()); }
  const TQBXBTreeKeyColumn& GetColumn(std::int32_t n) const { return columns_.at(n); }
  std::int32_t GetCompareColumnCount() const { return compare_columns_; }
  // Limits comparisons to the leading count columns (all for count <= 0 or
  // above the column count).
  void SetCompareColumnCount(std::int32_t count);

  // A zero-filled buffer of K bytes.
  QBXMemPtr AllocKey() const;
  // Builds the key of a record buffer into key (K bytes).
  void MakeKey(const std::uint8_t* record, std::uint8_t* key) const;
  // -1, 0 or 1: key1 against key2 over the compare column count.
  int CompareKeys(const std::uint8_t* key1, const std::uint8_t* key2) const;
  // Whether the key's part of column n is NULL.
  bool IsPartNull(const std::uint8_t* key, std::int32_t n) const {
    return key[columns_[n].key_offset] != 0;
  }
  // CompareKeys of a key whose one compared column is an integer: the B-tree
  // descent's comparison, without the per-column loop and type switch.
  int CompareOneIntegerColumn(const std::uint8_t* key1, const std::uint8_t* key2) const;
  // The same for one narrow or wide text column: straight to the collation.
  int CompareOneTextColumn(const std::uint8_t* key1, const std::uint8_t* key2) const;
  static bool SameReference(const std::uint8_t* reference1, const std::uint8_t* reference2,
                            std::uint16_t size);

 private:
  std::vector<TQBXBTreeKeyColumn> columns_;  // in key order
  std::int32_t key_size_ = 0;                // K
  std::uint16_t reference_size_;             // R: 6 for a record ID
  std::int32_t compare_columns_ = 0;         // leading columns comparisons look at
  // Comparisons look at one column of a kind with a shorter path.
  enum class OneColumn { kNo, kInteger, kText };
  OneColumn one_column_ = OneColumn::kNo;
};

// Sets a key layout's compare column count for one operation and restores
// the previous count afterwards.
class CompareColumnScope {
 public:
  CompareColumnScope(TQBXBTreeKeyRef& keys, std::int32_t count)
      : keys_(keys), saved_(keys.GetCompareColumnCount()) {
    keys_.SetCompareColumnCount(count);
  }
  ~CompareColumnScope() { keys_.SetCompareColumnCount(saved_); }
  CompareColumnScope(const CompareColumnScope&) = delete;
  CompareColumnScope& operator=(const CompareColumnScope&) = delete;

 private:
  TQBXBTreeKeyRef& keys_;
  std::int32_t saved_;  // count to put back
};

}  // namespace qbx
