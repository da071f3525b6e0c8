// Field manager: definitions, their stream form, defaults and autoincrement values.
#include "engine/core/tables/managers/field_manager.h"

#include <cstring>
#include <limits>

#include "engine/core/base/bit_functions.h"
#include "engine/core/base/exception.h"
#include "engine/core/cursor/record_fields.h"
#include "engine/core/cursor/session.h"
#include "engine/core/tables/managers/sequence_manager.h"
#include "engine/core/values/variant.h"

namespace qbx {

// Fills a new record's fields with defaults and sequence values, and passes the field definitions
// to and from a stream under the manager's format version. ApplyDefaults walks the definitions,
// and its two writers put bytes at the field's DataOffset and then clear its null bit.
// WholeNumberFits guards the sequence value before it is cut to the field's size: an int8 field
// takes 127 and refuses 128, an unsigned one refuses -1. Types outside the six listed accept every
// value.
bool WholeNumberFits(BaseFieldType type, std::int64_t value) {
  auto within = [value](auto low, auto high) {
    return value >= static_cast<std::int64_t>(low) && value <= static_cast<std::int64_t>(high);
  };
  switch (type) {
    case kBaseInt8: return within(std::numeric_limits<std::int8_t>::min(), std::numeric_limits<std::int8_t>::max());
    case kBaseInt16: return within(std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max());
    case kBaseInt32: return within(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    case kBaseUInt8: return within(0, std::numeric_limits<std::uint8_t>::max());
    case kBaseUInt16: return within(0, std::numeric_limits<std::uint16_t>::max());
    case kBaseUInt32: return within(0, std::numeric_limits<std::uint32_t>::max());
    default: return true;
  }
}

TQBXBaseFieldManager::TQBXBaseFieldManager(TQBXTableData* table, TQBXBaseSequenceManager* sequences)
    : field_defs_(std::make_unique<TQBXFieldDefs>()), table_(table), sequences_(sequences) {}

void TQBXBaseFieldManager::LoadFromStream(TQBXStream& stream) {
  // Set before the read rather than at construction, because FormatVersion is public and may have
  // changed since.
  field_defs_->FormatVersion = FormatVersion;
  field_defs_->LoadFromStream(stream);
}

void TQBXBaseFieldManager::SaveToStream(TQBXStream& stream) {
  field_defs_->FormatVersion = FormatVersion;
  field_defs_->SaveToStream(stream);
}

void TQBXBaseFieldManager::WriteDefault(const TQBXFieldDef& field, std::int32_t n,
                                        std::uint8_t* record) const {
  TQBXVariant value;
  value.Assign(field.DefaultValue);
  // The bytes are copied raw below, so the value must first have the field's own storage type.
  if (value.DataType() != field.BaseType) value.ConvertTo(field.BaseType);
  std::uint8_t* data = record + field.DataOffset;
  if (IsStringBaseType(field.BaseType)) {
    // Texts are cut to the field on a character boundary and terminated.
    const bool wide = IsWideBaseType(field.BaseType);
    const std::uint8_t* text = value.Data();
    std::size_t bytes = 0;
    // Bounds the search for the terminator, so a text that fills its value without one is still
    // measured correctly.
    const std::size_t limit = static_cast<std::size_t>(value.DataSize());
    // A wide text ends at a pair of zero bytes, not at one: the bytes 41 00 00 00 give a length of
    // 2, although the second byte is zero.
    if (wide) {
      while (bytes + 1 < limit && (text[bytes] != 0 || text[bytes + 1] != 0)) bytes += 2;
    } else {
      while (bytes < limit && text[bytes] != 0) ++bytes;
    }
    StoreFieldText(text, bytes, wide, data, field.DataSize);
  } else {
    // The smaller size keeps the copy inside both buffers. A 4-byte value in an 8-byte field fills
    // the first four bytes, and the memset leaves the rest zero.
    const std::int32_t size = value.DataSize() < field.DataSize ? value.DataSize() : field.DataSize;
    std::memset(data, 0, static_cast<std::size_t>(field.DataSize));
    std::memcpy(data, value.Data(), static_cast<std::size_t>(size));
  }
  SetNullBit(false, n, record);
}

void TQBXBaseFieldManager::WriteAutoIncValue(TQBXBaseSession* session, const TQBXFieldDef& field,
                                             std::int32_t n, std::uint8_t* record) {
  // Tested before the sequence is touched, so this error uses up no value.
  if (session == nullptr || sequences_ == nullptr) {
    throw EQBXException::Create(10425, "Nil pointer occured");
  }
  const std::int64_t value = sequences_->GetNextValue(*session, field.SequenceID);
  if (!WholeNumberFits(field.BaseType, value)) {
    throw EQBXException::CreateFmt(30009, "Sequence '%s' overflow",
                                   {sequences_->FindSequence(field.SequenceID).Name});
  }
  // At most the eight bytes of the int64 are copied. The value 300 in a 2-byte field is stored as
  // 2C 01; in a field wider than eight bytes the remaining bytes are left as they were.
  const std::size_t size = field.DataSize < 8 ? static_cast<std::size_t>(field.DataSize) : 8;
  std::uint8_t bytes[8];
  std::memcpy(bytes, &value, sizeof bytes);  // little-endian: low-order bytes first
  std::memcpy(record + field.DataOffset, bytes, size);
  SetNullBit(false, n, record);
}

void TQBXBaseFieldManager::ApplyDefaults(TQBXBaseSession* session, std::uint8_t* record,
                                         bool with_autoinc) {
  // Relies on the list's two flags to spare the walk when no field has anything to fill in.
  if (!field_defs_->HasAutoIncFields && !field_defs_->HasNonNullDefaults) return;
  for (std::int32_t n = 0; n < field_defs_->GetCount(); ++n) {
    const TQBXFieldDef& field = field_defs_->GetFieldDef(n);
    // The default goes first, so a field with both a default and a sequence ends up with the
    // sequence value. Without with_autoinc the default stays. A field with neither keeps its bytes
    // and null bit.
    if (!field.DefaultValue.IsNull()) WriteDefault(field, n, record);
    if (with_autoinc && IsAutoIncAdvancedType(field.AdvancedType)) {
      WriteAutoIncValue(session, field, n, record);
    }
  }
}

}  // namespace qbx
