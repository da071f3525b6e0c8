// Field access in record buffers.
#include "engine/core/cursor/record_fields.h"

#include <cstring>
#include <string>

#include "engine/core/base/bit_functions.h"
#include "engine/core/base/bounded_text.h"
#include "engine/core/base/exception.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/values/variant.h"
#include "platform/collation.h"

namespace qbx {

// The terminator's room is set aside before the text is measured, and the prefix helpers then pick
// the longest run of whole characters that fits. A narrow field of 11 bytes has room for 10, so 12
// ASCII bytes are cut to 10 and the last byte becomes the terminator.
void StoreFieldText(const std::uint8_t* text, std::size_t text_bytes, bool wide,
                    std::uint8_t* field, std::int32_t field_size) {
  const std::size_t terminator = wide ? 2 : 1;
  // A field too small for even the terminator is left untouched; without this return the unsigned
  // subtraction below would wrap to a huge room.
  if (field_size < static_cast<std::int32_t>(terminator)) return;
  const std::size_t room = static_cast<std::size_t>(field_size) - terminator;
  std::size_t kept = 0;
  if (wide) {
    // The text may sit at an odd address in a packed record: copy its bytes.
    std::u16string units(text_bytes / 2, u'\0');
    std::memcpy(units.data(), text, units.size() * 2);
    // Utf16Prefix counts in units, so room is halved and the result doubled back to bytes. An odd
    // size rounds down: 21 bytes give room 19, at most 9 units or 18 bytes.
    kept = platform::Utf16Prefix(units, room / 2).size() * 2;
  } else {
    kept = platform::Utf8Prefix(
               std::string_view(reinterpret_cast<const char*>(text), text_bytes), room)
               .size();
  }
  std::memcpy(field, text, kept);
  // This fill also writes the terminator, as kept never exceeds room. Clearing the whole tail
  // keeps leftovers of a longer earlier text from showing up as a change in RecordFieldDiffers.
  std::memset(field + kept, 0, static_cast<std::size_t>(field_size) - kept);
}

void RaiseRecordFieldNumber(std::int32_t n, std::int32_t count) {
  throw EQBXException::CreateFmt(10000, "Invalid field number - FieldNo = %d, FieldCount = %d",
                                 {n, count});
}

void RaiseNoRecordBuffer() { throw EQBXException::Create(10003, "Nil pointer occured"); }

bool ReadRecordField(std::int32_t n, const TQBXFieldDefs& defs, void* destination,
                     const std::uint8_t* buffer) {
  // The number and buffer checks happen in here, so they raise even when the caller passes no
  // destination and only asks about NULL.
  const TQBXFieldDef* present = PresentRecordField(n, defs, buffer);
  if (present == nullptr) return false;
  if (destination == nullptr) return true;
  const TQBXFieldDef& field = *present;
  if (IsBlobAdvancedType(field.AdvancedType)) return true;
  const std::uint8_t* data = buffer + field.DataOffset;
  // Wide types are tested before the general string test, which WriteRecordField shows covers them
  // too. The address handed out points into buffer and is good only as long as that buffer is.
  if (IsWideAdvancedType(field.AdvancedType)) {
    *static_cast<const std::uint8_t**>(destination) = data;
  } else if (IsStringAdvancedType(field.AdvancedType)) {
    // At most the field: a damaged record without its terminator is cut.
    const std::size_t length =
        field.DataSize > 0 ? BoundedNarrowLength(data, static_cast<std::size_t>(field.DataSize) - 1) : 0;
    std::memcpy(destination, data, length);
    static_cast<std::uint8_t*>(destination)[length] = 0;
  } else {
    std::memcpy(destination, data, static_cast<std::size_t>(field.DataSize));
  }
  return true;
}

void WriteRecordField(std::int32_t n, const TQBXFieldDefs& defs, const void* source,
                      std::uint8_t* buffer) {
  if (n < 0 || n >= defs.GetCount()) {
    throw EQBXException::CreateFmt(10004, "Invalid field number - FieldNo = %d, FieldCount = %d",
                                   {n, defs.GetCount()});
  }
  if (buffer == nullptr) throw EQBXException::Create(10003, "Nil pointer occured");
  if (source == nullptr) {
    // Only the bit changes; the old data bytes stay behind it, which RecordFieldDiffers allows for
    // by not comparing NULL fields.
    SetNullBit(true, n, buffer);
    return;
  }
  const TQBXFieldDef& field = defs.GetFieldDef(n);
  std::uint8_t* data = buffer + field.DataOffset;
  SetNullBit(false, n, buffer);
  if (IsStringAdvancedType(field.AdvancedType)) {
    const auto* text = static_cast<const std::uint8_t*>(source);
    const bool wide = IsWideAdvancedType(field.AdvancedType);
    // Both branches yield bytes without the terminator: 5 wide units give 10. No length comes with
    // source, so the text must be terminated.
    const std::size_t bytes =
        wide ? BoundedWideUnits(text, kTerminatedText) * 2 : BoundedNarrowLength(text, kTerminatedText);
    // Empty text becomes NULL on this path, undoing the bit cleared above, whereas
    // StoreOwnTypeValue keeps an empty text as a present value.
    if (bytes == 0) {
      SetNullBit(true, n, buffer);
      return;
    }
    StoreFieldText(text, bytes, wide, data, field.DataSize);
  } else {
    std::memcpy(data, source, static_cast<std::size_t>(field.DataSize));
  }
}

namespace {

// StoreFieldValue for a present value of the field's own type.
void StoreOwnTypeValue(const TQBXVariant& stored, std::int32_t n, const TQBXFieldDef& field,
                       std::uint8_t* buffer) {
  std::uint8_t* data = buffer + field.DataOffset;
  const auto size = static_cast<std::size_t>(stored.DataSize());
  if (IsStringBaseType(field.BaseType)) {
    // The value's text up to its terminator, cut to the field like the
    // record writer does, so a long text never runs past its field.
    const bool wide = IsWideBaseType(field.BaseType);
    std::size_t bytes = 0;
    if (wide) {
      // Steps by whole units, since one zero byte is ordinary in UTF-16: 41 00 00 00 stops at 2
      // bytes. The bound keeps both bytes of the pair inside the value.
      while (bytes + 1 < size && (stored.Data()[bytes] != 0 || stored.Data()[bytes + 1] != 0)) {
        bytes += 2;
      }
    } else {
      const void* end = size == 0 ? nullptr : std::memchr(stored.Data(), 0, size);
      bytes = end == nullptr
                  ? size
                  : static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - stored.Data());
    }
    StoreFieldText(stored.Data(), bytes, wide, data, field.DataSize);
    SetNullBit(false, n, buffer);
    return;
  }
  StoreFieldBytes(stored.Data(), size, n, field, buffer);
}

}  // namespace

void StoreFieldBytes(const std::uint8_t* data, std::size_t size, std::int32_t n,
                     const TQBXFieldDef& field, std::uint8_t* buffer) {
  // Same type: the sizes agree, except for byte strings shorter than the field.
  const std::size_t field_size = static_cast<std::size_t>(field.DataSize);
  // A 3-byte value in an 8-byte field copies 3 and zeroes 5; a 12-byte value copies 8 and zeroes
  // none.
  const std::size_t copied = size < field_size ? size : field_size;
  std::memcpy(buffer + field.DataOffset, data, copied);
  std::memset(buffer + field.DataOffset + copied, 0, field_size - copied);
  SetNullBit(false, n, buffer);
}

void StoreFieldValue(const TQBXVariant& value, std::int32_t n, const TQBXFieldDef& field,
                     std::uint8_t* buffer) {
  if (value.IsNull()) {
    SetNullBit(true, n, buffer);
    return;
  }
  // A value of the field's type is stored as it is; others are converted.
  if (value.DataType() == field.BaseType) {
    StoreOwnTypeValue(value, n, field, buffer);
    return;
  }
  TQBXVariant converted;
  converted.Assign(value, false);
  converted.ConvertTo(field.BaseType);
  // Checked again after converting, because StoreOwnTypeValue clears the NULL bit for whatever it
  // is given.
  if (converted.IsNull()) {
    SetNullBit(true, n, buffer);
    return;
  }
  StoreOwnTypeValue(converted, n, field, buffer);
}

}  // namespace qbx
