// Checked reads and writes of the engine's binary stream forms. Every field
// of a stream form has a native error code of its own; a short read or write
// raises EQBXException with that code and one of these texts:
//
//   read:     "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d"
//   write:    "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d"
//   position: "Cannot set stream position to %d. Position = %d, Size = %d"
//
// (position before the call, size of the stream, bytes asked for, bytes moved).
// Integers are little-endian with fixed widths; an extended float is the 10
// bytes of an x87 80-bit value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/base/stream.h"

namespace qbx {

inline constexpr std::string_view kStreamReadErrorFormat =
    "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d";
inline constexpr std::string_view kStreamWriteErrorFormat =
    "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d";
inline constexpr std::string_view kStreamPositionErrorFormat =
    "Cannot set stream position to %d. Position = %d, Size = %d";

// Raises code with the read / write text for the given figures.
[[noreturn]] void RaiseStreamReadError(std::int32_t code, std::int64_t position,
                                       std::int64_t size, std::int64_t count,
                                       std::int64_t done);
[[noreturn]] void RaiseStreamWriteError(std::int32_t code, std::int64_t position,
                                        std::int64_t size, std::int64_t count,
                                        std::int64_t done);

// Writes count bytes; a short write raises code.
void WriteStreamBuffer(const void* buffer, std::int32_t count, TQBXStream& stream, std::int32_t code);
// Reads count bytes; a short read raises code.
void ReadStreamBuffer(void* buffer, std::int32_t count, TQBXStream& stream, std::int32_t code);
// Sets the position and checks that it holds; raises code otherwise.
void SetStreamPosition(TQBXStream& stream, std::int32_t code, std::int64_t position);

// Bytes left between the position and the end (0 when past the end).
std::int64_t RemainingBytes(TQBXStream& stream);

// Typed fields. Each raises code on a short transfer.
void WriteUInt8(TQBXStream& stream, std::uint8_t value, std::int32_t code);
void WriteInt8(TQBXStream& stream, std::int8_t value, std::int32_t code);
void WriteBool(TQBXStream& stream, bool value, std::int32_t code);  // one byte 0 / 1
void WriteUInt16(TQBXStream& stream, std::uint16_t value, std::int32_t code);
void WriteInt16(TQBXStream& stream, std::int16_t value, std::int32_t code);
void WriteUInt32(TQBXStream& stream, std::uint32_t value, std::int32_t code);
void WriteInt32(TQBXStream& stream, std::int32_t value, std::int32_t code);
void WriteUInt64(TQBXStream& stream, std::uint64_t value, std::int32_t code);
void WriteInt64(TQBXStream& stream, std::int64_t value, std::int32_t code);
void WriteDouble(TQBXStream& stream, double value, std::int32_t code);
void WriteExtended(TQBXStream& stream, long double value, std::int32_t code);  // 10 bytes

std::uint8_t ReadUInt8(TQBXStream& stream, std::int32_t code);
std::int8_t ReadInt8(TQBXStream& stream, std::int32_t code);
bool ReadBool(TQBXStream& stream, std::int32_t code);  // any non-zero byte is true
std::uint16_t ReadUInt16(TQBXStream& stream, std::int32_t code);
std::int16_t ReadInt16(TQBXStream& stream, std::int32_t code);
std::uint32_t ReadUInt32(TQBXStream& stream, std::int32_t code);
std::int32_t ReadInt32(TQBXStream& stream, std::int32_t code);
std::uint64_t ReadUInt64(TQBXStream& stream, std::int32_t code);
std::int64_t ReadInt64(TQBXStream& stream, std::int32_t code);
double ReadDouble(TQBXStream& stream, std::int32_t code);
long double ReadExtended(TQBXStream& stream, std::int32_t code);

// A text as one length byte and its bytes (the bytes not written or read when
// empty). Writing a text longer than 255 bytes raises ERangeError.
void WriteShortString(TQBXStream& stream, std::string_view text, std::int32_t length_code,
                      std::int32_t chars_code);
std::string ReadShortString(TQBXStream& stream, std::int32_t length_code, std::int32_t chars_code);

// A text as an int32 length and its bytes (none when empty). Reading a
// negative length raises length_code; a length past the end of the stream
// raises chars_code before anything is allocated.
void WriteLongString(TQBXStream& stream, std::string_view text, std::int32_t length_code,
                     std::int32_t chars_code);
std::string ReadLongString(TQBXStream& stream, std::int32_t length_code, std::int32_t chars_code);

// Reads count bytes into a new string; a count past the end of the stream
// raises code (with the bytes that were there) before anything is allocated.
std::string ReadBytes(TQBXStream& stream, std::int32_t count, std::int32_t code);

}  // namespace qbx
