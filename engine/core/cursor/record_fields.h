// Reading and writing one field of a record buffer laid out by
// TQBXFieldDefs::CalcFieldOffsets (see field_defs.h): the NULL bitmap, then
// each field at its data offset with its data size.
//
// Texts are stored zero-terminated inside their field. A text that does not
// fit with its terminator is cut to the field, on a character boundary (a
// whole UTF-8 sequence or UTF-16 surrogate pair), never mid-character.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/core/base/bit_functions.h"
#include "engine/core/schema/field_defs.h"

namespace qbx {

class TQBXVariant;

// Raise 10000 for field n outside a list of count fields, 10003 for a
// missing buffer: out of line, off the path of every field read.
[[noreturn]] void RaiseRecordFieldNumber(std::int32_t n, std::int32_t count);
[[noreturn]] void RaiseNoRecordBuffer();

// Whether field n of the buffer is not NULL; with a destination copies its
// value there: a wide text gives the address of its data in the buffer (the
// destination is a const std::uint8_t*), another text is copied with its
// terminator (at most the field's data size), BLOB fields copy nothing, any
// other type copies the data size. Raises 10000 for a bad n, 10003 without a
// buffer.
bool ReadRecordField(std::int32_t n, const TQBXFieldDefs& defs, void* destination,
                     const std::uint8_t* buffer);
// The definition of field n when the buffer holds a value for it; nullptr
// when it is NULL. Checks and raises as ReadRecordField does.
// Inline: a host field read asks it for every value.
inline const TQBXFieldDef* PresentRecordField(std::int32_t n, const TQBXFieldDefs& defs,
                                              const std::uint8_t* buffer) {
  if (n < 0 || n >= defs.GetCount()) RaiseRecordFieldNumber(n, defs.GetCount());
  if (buffer == nullptr) RaiseNoRecordBuffer();
  return IsNullBit(n, buffer) ? nullptr : &defs.GetFieldDef(n);
}

// Whether field n (described by field) holds another NULL bit, or other
// bytes behind a clear one, in the two buffers: a change of the stored
// value, whether or not the values compare equal. The bytes of a NULL field
// mean nothing (a new record leaves them unset) and are not compared.
inline bool RecordFieldDiffers(std::int32_t n, const TQBXFieldDef& field, const std::uint8_t* a,
                               const std::uint8_t* b) {
  const bool null = IsNullBit(n, a);
  if (null != IsNullBit(n, b)) return true;
  return !null &&
         std::memcmp(a + field.DataOffset, b + field.DataOffset, static_cast<std::size_t>(field.DataSize)) != 0;
}

// Writes field n: no source sets the NULL bit; a text source (zero-terminated,
// 16-bit units for wide types) is copied, cut to fit with its terminator, and
// an empty text sets the NULL bit instead; other types copy the data size.
// Raises 10004 for a bad n.
void WriteRecordField(std::int32_t n, const TQBXFieldDefs& defs, const void* source,
                      std::uint8_t* buffer);

// Writes value into field n (described by field, no BLOB field) of buffer:
// NULL sets the NULL bit; a value of another type is converted first (one
// that fails to convert to a value sets the NULL bit); a text is cut to the
// field like StoreFieldText cuts it. Conversion errors propagate.
void StoreFieldValue(const TQBXVariant& value, std::int32_t n, const TQBXFieldDef& field,
                     std::uint8_t* buffer);

// Writes size bytes of a present value of field n's own type, no text
// (described by field, no BLOB field), into buffer, as StoreFieldValue
// writes such a value: a shorter value (a byte string) is zero-filled, a
// longer one cut to the field.
void StoreFieldBytes(const std::uint8_t* data, std::size_t size, std::int32_t n,
                     const TQBXFieldDef& field, std::uint8_t* buffer);

// Stores text bytes (UTF-8, or UTF-16 units as bytes when wide) into a text
// field of size field_size: cut to field_size less the terminator on a
// character boundary, then terminated; the rest of the field is zeroed.
void StoreFieldText(const std::uint8_t* text, std::size_t text_bytes, bool wide,
                    std::uint8_t* field, std::int32_t field_size);

}  // namespace qbx
