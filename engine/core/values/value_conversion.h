// Conversion of a value from one storage type into a new block of another,
// copying of a typed value into a new block, and the common storage type of
// two operands.
//
// Source data is in the storage form of its type; texts (1..4) and large
// objects (18..20) are zero-terminated and, when a source size is given,
// never read past it. Results are new engine memory blocks owned by the
// caller: text sizes count the terminator, other sizes are DataTypeSize.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/core/base/memory_manager.h"
#include "engine/core/values/field_types.h"

namespace qbx {

// Copies the value at value (for texts the text itself) into a new block.
// An empty text, the byte types and types outside 1..24 give no block and
// size 0; a failure once the block exists raises 30054.
void CopyTypedValue(BaseFieldType type, const void* value, QBXMemPtr& outBlock,
                    std::int32_t& outSize, std::int32_t sourceSize = -1);

// Converts source from type from to type to. Raises 30051 "Cannot cast from
// '%s' to '%s'" when the conversion fails (bad text, out of range, overflow)
// and 30052 with the same text for an unsupported pair or an empty text.
QBXMemPtr ConvertValue(const void* source, BaseFieldType from, BaseFieldType to,
                       std::int32_t& outSize, std::int32_t sourceSize = -1);
// ConvertValue without the size.
QBXMemPtr ConvertValueData(const void* source, BaseFieldType from, BaseFieldType to,
                           std::int32_t sourceSize = -1);

// Calls visit with a zero of the C++ type that stores the integer storage
// type (8, 16, 32 or 64 bits, signed or unsigned; anything else as unsigned
// 32 bits) and answers what it answers.
template <typename Visit>
inline auto VisitIntegerType(BaseFieldType type, Visit visit) {
  switch (type) {
    case kBaseInt8: return visit(std::int8_t{});
    case kBaseInt16: return visit(std::int16_t{});
    case kBaseInt32: return visit(std::int32_t{});
    case kBaseInt64: return visit(std::int64_t{});
    case kBaseUInt8: return visit(std::uint8_t{});
    case kBaseUInt16: return visit(std::uint16_t{});
    default: return visit(std::uint32_t{});
  }
}

// The value of an integer storage type at source, widened to 64 bits.
// Inline: a scan loads one from every row it tests.
inline std::int64_t LoadInteger(const void* source, BaseFieldType from) {
  return VisitIntegerType(from, [source](auto value) -> std::int64_t {
    std::memcpy(&value, source, sizeof(value));
    return value;
  });
}
// Stores value at dest in the integer storage type to, when to holds it;
// false (dest untouched) when it does not.
bool StoreIntegerIfFits(std::int64_t value, BaseFieldType to, void* dest);

// Storage type both operands convert to for comparison and arithmetic
// (first operand = row); 0 when incompatible. Not symmetric.
BaseFieldType CommonType(BaseFieldType a, BaseFieldType b);
// The declared type of the common storage type: a when a's storage type is
// it, else b when b's is, else its first declared type; 0 when incompatible.
AdvancedFieldType CommonAdvancedType(AdvancedFieldType a, AdvancedFieldType b);

}  // namespace qbx
