// Conversion of one field value between the engine's stored form (what a
// record buffer holds for the field's declared type) and the host field's
// native form (what host fields read and write, see dataset_base/field.h).
//
// The two differ where the host has no type of the engine's width or form:
//   ShortInt, Byte            1 byte        host Smallint / Word: 2 bytes
//   Cardinal                  4 bytes       host Largeint: 8 bytes
//   AutoInc of 1, 2, 4 bytes  the width     host AutoInc: int32
//   Single, Extended          4, 10 bytes   host Float: a double
//   DateTime                  day + msecs   host: double msecs since day 0
//   TimeStamp                 day + msecs   host: TSQLTimeStamp
//   WideChar                  UTF-16 text   copied up to its terminator
// Integers are converted by value and range-checked (ERangeError), never
// copied as raw bytes of the other width; floats are converted exactly
// (to the nearest Single), never through text.
#pragma once

#include <cstddef>

#include "engine/core/schema/field_defs.h"
#include "dataset_base/data_types.h"

namespace qbx {

// The host's view of a field: its type and the bytes of its native form.
struct HostFieldShape {
  host::TFieldType type = host::ftUnknown;
  std::size_t native_size = 0;
};

// stored: the field's bytes in a record buffer (not NULL). Fills native
// (native_size bytes). Raises ERangeError when the value does not fit the
// host's type.
void StoredToNative(const TQBXFieldDef& field, const std::uint8_t* stored, HostFieldShape host,
                    void* native);

// Whether StoredToNative only copies the stored bytes (zero-filling the
// rest of native): the two forms are the same, so a reader may copy itself.
bool StoredFormIsNative(const TQBXFieldDef& field, HostFieldShape host);

// Fills stored (the field's DataSize bytes) from the host's native form;
// texts are not handled here (the record writer cuts them). Raises
// ERangeError for a value outside the engine type's range, EConvertError
// for a time stamp that names no date or time.
void NativeToStored(const TQBXFieldDef& field, const void* native, HostFieldShape host,
                    std::uint8_t* stored);

}  // namespace qbx
