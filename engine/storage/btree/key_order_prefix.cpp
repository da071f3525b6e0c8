// Key order prefixes: integer-valued leading key columns as one number.
#include "engine/storage/btree/key_order_prefix.h"

#include <cstring>

#include "engine/core/base/bit_functions.h"
#include "engine/core/values/field_types.h"
#include "engine/storage/btree/btree_key.h"

namespace qbx {
namespace {

constexpr int kPrefixBits = 64;

struct ValueShape {
  std::uint8_t bytes;  // 0: the column's order is not its integer value
  bool is_signed;
  bool boolean;
};

// How a column's value reads as an integer of its order (as CompareValueBytes orders it).
ValueShape ShapeOf(BaseFieldType type) {
  switch (type) {
    case kBaseInt8: return {1, true, false};
    case kBaseInt16: return {2, true, false};
    case kBaseInt32:
    case kBaseDate:
    case kBaseTime: return {4, true, false};
    case kBaseUInt8: return {1, false, false};
    case kBaseUInt16: return {2, false, false};
    case kBaseUInt32: return {4, false, false};
    case kBaseLogical: return {2, false, true};
    default: return {0, false, false};
  }
}

}  // namespace

TQBXKeyOrderPrefix::TQBXKeyOrderPrefix(const TQBXBTreeKeyRef& keys) {
  int used = 0;
  const std::int32_t compared = keys.GetCompareColumnCount();
  for (std::int32_t n = 0; n < compared; ++n) {
    const TQBXBTreeKeyColumn& column = keys.GetColumn(n);
    const ValueShape shape = ShapeOf(column.base_type);
    const int width = shape.boolean ? 1 : shape.bytes * 8;
    if (shape.bytes == 0 || column.part_size - 1 < shape.bytes || used + 1 + width > kPrefixBits) {
      return;
    }
    used += 1 + width;
    columns_.push_back({column.data_offset, column.field_no, shape.bytes,
                        static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(kPrefixBits - used),
                        shape.is_signed, shape.boolean, column.descending});
  }
  whole_ = true;
}

std::uint64_t TQBXKeyOrderPrefix::OfRecord(const std::uint8_t* record) const {
  std::uint64_t prefix = 0;
  for (const Column& column : columns_) {
    std::uint64_t bits = 0;
    if (!IsNullBit(column.field_no, record)) {
      std::uint64_t value = 0;
      // Little-endian: the low bytes of value are the field's bytes.
      std::memcpy(&value, record + column.data_offset, column.bytes);
      if (column.boolean) value = value != 0 ? 1 : 0;
      if (column.is_signed) value ^= std::uint64_t{1} << (column.width - 1);
      bits = (std::uint64_t{1} << column.width) | value;
    }
    if (column.descending) bits ^= (std::uint64_t{2} << column.width) - 1;
    prefix |= bits << column.shift;
  }
  return prefix;
}

}  // namespace qbx
