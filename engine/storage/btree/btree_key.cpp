// Key layout: building keys from record buffers and comparing them.
#include "engine/storage/btree/btree_key.h"

#include <cstring>

#include "engine/core/base/bit_functions.h"
#include "engine/core/base/exception.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/schema/index_defs.h"
#include "engine/core/values/variant.h"

namespace qbx {
namespace {

// Key parts follow one another without padding and each starts with a one-byte flag, so a value
// can sit at any address. Copying the bytes reads it without an aligned pointer.
template <typename T>
T Load(const std::uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof(T));
  return value;
}

// Compares instead of subtracting: the difference of two values far apart, such as the smallest
// int32 and 1, would overflow and give the wrong sign.
template <typename T>
int Order(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Floating values: equal 0, first greater 1, anything else (NaN) -1.
template <typename T>
int FloatOrder(T a, T b) {
  if (a == b) return 0;
  return a > b ? 1 : -1;
}

// The typed comparison of two non-NULL values of one storage type. Integer,
// floating, date and boolean types are compared here directly; texts and the
// rest go through the engine's value comparison (collation, error codes).
int CompareValueBytes(const TQBXBTreeKeyColumn& column, const std::uint8_t* a,
                      const std::uint8_t* b) {
  switch (column.base_type) {
    case kBaseInt8: return Order(Load<std::int8_t>(a), Load<std::int8_t>(b));
    case kBaseInt16: return Order(Load<std::int16_t>(a), Load<std::int16_t>(b));
    case kBaseInt32:
    case kBaseDate:
    case kBaseTime: return Order(Load<std::int32_t>(a), Load<std::int32_t>(b));
    case kBaseInt64: return Order(Load<std::int64_t>(a), Load<std::int64_t>(b));
    case kBaseUInt8: return Order(Load<std::uint8_t>(a), Load<std::uint8_t>(b));
    case kBaseUInt16: return Order(Load<std::uint16_t>(a), Load<std::uint16_t>(b));
    case kBaseUInt32: return Order(Load<std::uint32_t>(a), Load<std::uint32_t>(b));
    case kBaseSingle: return FloatOrder(Load<float>(a), Load<float>(b));
    case kBaseExtended: {
      // A long double can take more room than the 10 bytes stored, so both start at zero and the
      // copy leaves no undefined bytes behind.
      long double x = 0, y = 0;  // stored as the 10 bytes of an x87 value
      std::memcpy(&x, a, 10);
      std::memcpy(&y, b, 10);
      return FloatOrder(x, y);
    }
    case kBaseFloat:
    case kBaseCurrency: return FloatOrder(Load<double>(a), Load<double>(b));
    case kBaseDateTime: {
      // The value is two 32-bit integers, and the second, at offset 4, counts only when the first
      // ones tie: (5, 100) against (5, 200) gives 0 for the first pair, then -1.
      const int days = Order(Load<std::int32_t>(a), Load<std::int32_t>(b));
      return days != 0 ? days : Order(Load<std::int32_t>(a + 4), Load<std::int32_t>(b + 4));
    }
    case kBaseLogical: {
      // Any nonzero 16-bit value counts as true, so 1 and -1 are equal here; false sorts before
      // true.
      const bool x = Load<std::int16_t>(a) != 0;
      const bool y = Load<std::int16_t>(b) != 0;
      return x == y ? 0 : (x ? 1 : -1);
    }
    default:
      break;
  }
  // Bounded by the part's data size: a stored text need not end in a zero.
  const std::int32_t size = column.part_size - 1;
  // Only an explicit less or greater gives an order; every other answer counts as equal.
  switch (CompareValueData(a, size, b, size, column.base_type, column.base_type, false, false, -1,
                           column.case_insensitive)) {
    case kCompareLess: return -1;
    case kCompareGreater: return 1;
    default: return 0;
  }
}

// Whether a column's values compare as one integer of its storage width.
bool IsIntegerKeyType(BaseFieldType type) {
  // CompareOneIntegerColumn reads kBaseInt64 as 64 bits and every other type as signed 32 bits, so
  // a type added here must fit one of those two reads. The narrower and unsigned integers stay
  // with CompareValueBytes.
  return type == kBaseInt32 || type == kBaseDate || type == kBaseTime || type == kBaseInt64;
}

bool IsTextKeyType(BaseFieldType type) {
  return type == kBaseChar || type == kBaseString || type == kBaseWideChar ||
         type == kBaseWideString;
}

// Meant for pairs with at least one NULL: two non-NULL flags also give 0, which says nothing about
// their values.
int NullOrder(bool null1, bool null2) { return null1 == null2 ? 0 : (null1 ? -1 : 1); }

// The order of two keys of one compared column: NULLs first, values by
// compare_values over the parts' data, reversed for a descending column.
template <typename CompareValues>
int OneColumnOrder(const TQBXBTreeKeyColumn& column, const std::uint8_t* key1,
                   const std::uint8_t* key2, const CompareValues& compare_values) {
  // The flags are read at the start of the key, without a key offset, because the first column's
  // part always begins at 0.
  const bool null1 = key1[0] != 0;
  const bool null2 = key2[0] != 0;
  const int result = null1 || null2 ? NullOrder(null1, null2) : compare_values(key1 + 1, key2 + 1);
  // The reversal covers the NULL order too, so in a descending column NULLs come after all values.
  return column.descending ? -result : result;
}

}  // namespace

void TQBXBTreeKeyRef::Init(const TQBXIndexDef& definition, const TQBXFieldDefs* fields) {
  if (fields == nullptr) throw EQBXException::Create(20045, "Pointer is nil");
  // Clears the layout first, so that opening the index again does not append to the old columns.
  columns_.clear();
  key_size_ = 0;
  compare_columns_ = 0;
  one_column_ = OneColumn::kNo;
  for (const TQBXIndexColumn& column : definition.Columns) {
    const TQBXFieldDef* field = fields->FindFieldDef(column.FieldName);
    if (field == nullptr) {
      throw EQBXException::CreateFmt(20043, "Cannot find index field '%s'", {column.FieldName});
    }
    // The field's number is its position in the definitions, found by comparing addresses. MakeKey
    // uses it to pick the NULL bit in the record buffer.
    std::int32_t field_no = 0;
    while (field_no < fields->GetCount() && &fields->GetFieldDef(field_no) != field) ++field_no;
    AddColumn(field->DataOffset, field_no, field->DataSize, field->BaseType, column.Descending,
              column.CaseInsensitive);
  }
}

void TQBXBTreeKeyRef::AddColumn(std::int32_t data_offset, std::int32_t field_no,
                                std::int32_t data_size, BaseFieldType base_type, bool descending,
                                bool case_insensitive) {
  TQBXBTreeKeyColumn column;
  // The new part starts where the key ended so far. A 4-byte integer followed by a 20-byte text
  // gives offsets 0 and 5, widths 5 and 21, and K = 26.
  column.key_offset = key_size_;
  column.data_offset = data_offset;
  column.field_no = field_no;
  column.part_size = data_size + 1;
  column.base_type = base_type;
  column.descending = descending;
  column.case_insensitive = case_insensitive;
  columns_.push_back(column);
  key_size_ += column.part_size;
  // Goes back to comparing all columns, dropping any earlier limit, and chooses the comparison
  // path again for the new column count.
  SetCompareColumnCount(0);
}

void TQBXBTreeKeyRef::SetCompareColumnCount(std::int32_t count) {
  compare_columns_ = (count <= 0 || count > GetColumnCount()) ? GetColumnCount() : count;
  // The short path must be chosen anew with every count, since CompareKeys tests it before
  // anything else. With an integer and a text column, count 1 selects kInteger; count 0 then means
  // both columns and returns to kNo.
  one_column_ = OneColumn::kNo;
  if (compare_columns_ == 1 && IsIntegerKeyType(columns_.front().base_type)) {
    one_column_ = OneColumn::kInteger;
  } else if (compare_columns_ == 1 && IsTextKeyType(columns_.front().base_type)) {
    one_column_ = OneColumn::kText;
  }
}

// Valid only while the single compared column is of a type IsIntegerKeyType accepts; nothing is
// checked here.
int TQBXBTreeKeyRef::CompareOneIntegerColumn(const std::uint8_t* key1,
                                             const std::uint8_t* key2) const {
  const TQBXBTreeKeyColumn& column = columns_.front();
  return OneColumnOrder(column, key1, key2, [&column](const std::uint8_t* a, const std::uint8_t* b) {
    return column.base_type == kBaseInt64 ? Order(Load<std::int64_t>(a), Load<std::int64_t>(b))
                                          : Order(Load<std::int32_t>(a), Load<std::int32_t>(b));
  });
}

int TQBXBTreeKeyRef::CompareOneTextColumn(const std::uint8_t* key1,
                                          const std::uint8_t* key2) const {
  const TQBXBTreeKeyColumn& column = columns_.front();
  return OneColumnOrder(column, key1, key2, [&column](const std::uint8_t* a, const std::uint8_t* b) {
    // Bounded by the part's data size: a stored text need not end in a zero.
    const std::int32_t size = column.part_size - 1;
    // The collation's result is reduced to its sign, keeping the -1, 0 or 1 that CompareKeys
    // promises.
    const int sign = CompareTextData(column.base_type, a, size, b, size, -1, column.case_insensitive);
    return sign < 0 ? -1 : (sign > 0 ? 1 : 0);
  });
}

QBXMemPtr TQBXBTreeKeyRef::AllocKey() const {
  // A layout without columns still gets a buffer of one byte.
  return MakeQBXMem(key_size_ > 0 ? key_size_ : 1, /*zeroed=*/true);
}

// Writes all K bytes, flag and data of each part, so a reused buffer needs no clearing beforehand.
void TQBXBTreeKeyRef::MakeKey(const std::uint8_t* record, std::uint8_t* key) const {
  for (const TQBXBTreeKeyColumn& column : columns_) {
    std::uint8_t* part = key + column.key_offset;
    if (IsNullBit(column.field_no, record)) {
      part[0] = 1;
      // Zeroing makes all NULL parts of a column identical, whatever bytes the record buffer still
      // holds for the field.
      std::memset(part + 1, 0, column.part_size - 1);
    } else {
      part[0] = 0;
      std::memcpy(part + 1, record + column.data_offset, column.part_size - 1);
    }
  }
}

int TQBXBTreeKeyRef::CompareKeys(const std::uint8_t* key1, const std::uint8_t* key2) const {
  // Both short paths are set only when one column is compared, so skipping the loop loses no later
  // column.
  if (one_column_ == OneColumn::kInteger) return CompareOneIntegerColumn(key1, key2);
  if (one_column_ == OneColumn::kText) return CompareOneTextColumn(key1, key2);
  for (std::int32_t n = 0; n < compare_columns_; ++n) {
    const TQBXBTreeKeyColumn& column = columns_[n];
    const std::uint8_t* part1 = key1 + column.key_offset;
    const std::uint8_t* part2 = key2 + column.key_offset;
    const bool null1 = part1[0] != 0;
    const bool null2 = part2[0] != 0;
    int result;
    if (null1 || null2) {
      result = NullOrder(null1, null2);
    } else {
      result = CompareValueBytes(column, part1 + 1, part2 + 1);
    }
    // The first column that differs decides. For (7, 'b') against (7, 'a') with the second column
    // descending, the first gives 0 and the second gives 1, returned as -1.
    if (result != 0) return column.descending ? -result : result;
  }
  // Equal over the compared columns only: under a lower compare count, keys that differ in later
  // columns also end here.
  return 0;
}

// Tests for identical bytes and gives no order between references.
bool TQBXBTreeKeyRef::SameReference(const std::uint8_t* reference1,
                                    const std::uint8_t* reference2, std::uint16_t size) {
  return std::memcmp(reference1, reference2, size) == 0;
}

}  // namespace qbx
