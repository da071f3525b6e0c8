// Checked reads and writes of stream-form fields (texts in stream_io.h).
#include "engine/core/base/stream_io.h"

#include <cstring>
#include <limits>

#include "engine/core/base/exception.h"
#include "engine/core/base/runtime_errors.h"

namespace qbx {
namespace {

// Writes and reads numbers, strings and raw bytes as stream fields, raising an engine error under
// the caller's code when a transfer falls short. The typed functions build on WriteStreamBuffer
// and ReadStreamBuffer; multi-byte integers pass through the little-endian helpers, which makes
// their layout independent of the host's byte order. Strings are a length followed by characters,
// with a separate code for each part. No type marks are stored, so fields must be read in the
// order and widths they were written, and a failure does not rewind the stream.
template <typename T>
void WriteLittleEndian(TQBXStream& stream, T value, std::int32_t code) {
  std::uint8_t bytes[sizeof(T)];
  // Unsigned, so the shifts bring in zeros rather than the sign: int16 -2 becomes 0xFFFE and is
  // stored as FE FF.
  auto u = static_cast<std::make_unsigned_t<T>>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    bytes[i] = static_cast<std::uint8_t>(u & 0xFF);
    u = static_cast<std::make_unsigned_t<T>>(u >> 8);
  }
  WriteStreamBuffer(bytes, sizeof(T), stream, code);
}

template <typename T>
T ReadLittleEndian(TQBXStream& stream, std::int32_t code) {
  std::uint8_t bytes[sizeof(T)];
  ReadStreamBuffer(bytes, sizeof(T), stream, code);
  std::make_unsigned_t<T> u = 0;
  // Starts at the last, most significant byte: 34 12 gives 0x12, then 0x1234. Testing before the
  // decrement lets the unsigned index reach 0 and stop.
  for (std::size_t i = sizeof(T); i-- > 0;) {
    u = static_cast<std::make_unsigned_t<T>>((u << 8) | bytes[i]);
  }
  return static_cast<T>(u);
}

}  // namespace

// Always throws; ReadLongString and ReadBytes rely on that to end their error paths.
void RaiseStreamReadError(std::int32_t code, std::int64_t position, std::int64_t size,
                          std::int64_t count, std::int64_t done) {
  throw EQBXException::CreateFmt(code, kStreamReadErrorFormat,
                                 {static_cast<long long>(position), static_cast<long long>(size),
                                  static_cast<long long>(count), static_cast<long long>(done)});
}

void RaiseStreamWriteError(std::int32_t code, std::int64_t position, std::int64_t size,
                           std::int64_t count, std::int64_t done) {
  throw EQBXException::CreateFmt(code, kStreamWriteErrorFormat,
                                 {static_cast<long long>(position), static_cast<long long>(size),
                                  static_cast<long long>(count), static_cast<long long>(done)});
}

void WriteStreamBuffer(const void* buffer, std::int32_t count, TQBXStream& stream, std::int32_t code) {
  // Taken before the transfer, since a partial write moves the position and the message reports
  // where the field began.
  const std::int64_t position = stream.GetPosition();
  const std::int32_t written = count > 0 ? stream.Write(buffer, count) : 0;
  if (written != count) RaiseStreamWriteError(code, position, stream.GetSize(), count, written);
}

void ReadStreamBuffer(void* buffer, std::int32_t count, TQBXStream& stream, std::int32_t code) {
  const std::int64_t position = stream.GetPosition();
  // A count of 0 succeeds without calling Read; a negative count differs from 0 and raises.
  const std::int32_t read = count > 0 ? stream.Read(buffer, count) : 0;
  if (read != count) RaiseStreamReadError(code, position, stream.GetSize(), count, read);
}

void SetStreamPosition(TQBXStream& stream, std::int32_t code, std::int64_t position) {
  const std::int64_t before = stream.GetPosition();
  bool held = false;
  try {
    stream.SetPosition(position);
    // Read back because a stream may refuse without throwing: TQBXFileStream's Seek returns -1 for
    // a negative target and stays put.
    held = stream.GetPosition() == position;
  } catch (const EHostError&) {
    held = false;  // a position the stream cannot hold is reported under the caller's code
  }
  if (!held) {
    throw EQBXException::CreateFmt(code, kStreamPositionErrorFormat,
                                   {static_cast<long long>(position), static_cast<long long>(before),
                                    static_cast<long long>(stream.GetSize())});
  }
}

std::int64_t RemainingBytes(TQBXStream& stream) {
  const std::int64_t left = stream.GetSize() - stream.GetPosition();
  // A position may lie past the end: size 10 and position 15 give 0, not -5.
  return left > 0 ? left : 0;
}

void WriteUInt8(TQBXStream& s, std::uint8_t v, std::int32_t code) { WriteStreamBuffer(&v, 1, s, code); }
void WriteInt8(TQBXStream& s, std::int8_t v, std::int32_t code) { WriteStreamBuffer(&v, 1, s, code); }
void WriteBool(TQBXStream& s, bool v, std::int32_t code) { WriteUInt8(s, v ? 1 : 0, code); }
void WriteUInt16(TQBXStream& s, std::uint16_t v, std::int32_t code) { WriteLittleEndian(s, v, code); }
void WriteInt16(TQBXStream& s, std::int16_t v, std::int32_t code) { WriteLittleEndian(s, v, code); }
void WriteUInt32(TQBXStream& s, std::uint32_t v, std::int32_t code) { WriteLittleEndian(s, v, code); }
void WriteInt32(TQBXStream& s, std::int32_t v, std::int32_t code) { WriteLittleEndian(s, v, code); }
void WriteUInt64(TQBXStream& s, std::uint64_t v, std::int32_t code) { WriteLittleEndian(s, v, code); }
void WriteInt64(TQBXStream& s, std::int64_t v, std::int32_t code) { WriteLittleEndian(s, v, code); }

void WriteDouble(TQBXStream& s, double v, std::int32_t code) {
  std::uint64_t bits;
  // Copies the bit pattern without converting the value: 1.0 is 0x3FF0000000000000, stored as 00
  // 00 00 00 00 00 F0 3F.
  std::memcpy(&bits, &v, 8);
  WriteLittleEndian(s, bits, code);
}

void WriteExtended(TQBXStream& s, long double v, std::int32_t code) {
  static_assert(std::numeric_limits<long double>::digits == 64, "long double must be the x87 80-bit type");
  std::uint8_t bytes[16] = {};
  // In memory the type is padded beyond its 10 value bytes; only those 10 are written, in memory
  // order, so padding never reaches the stream.
  std::memcpy(bytes, &v, sizeof v < 16 ? sizeof v : 16);
  WriteStreamBuffer(bytes, 10, s, code);
}

std::uint8_t ReadUInt8(TQBXStream& s, std::int32_t code) {
  std::uint8_t v;
  ReadStreamBuffer(&v, 1, s, code);
  return v;
}
std::int8_t ReadInt8(TQBXStream& s, std::int32_t code) { return static_cast<std::int8_t>(ReadUInt8(s, code)); }
// Accepts any nonzero byte as true, although WriteBool stores 1.
bool ReadBool(TQBXStream& s, std::int32_t code) { return ReadUInt8(s, code) != 0; }
std::uint16_t ReadUInt16(TQBXStream& s, std::int32_t code) { return ReadLittleEndian<std::uint16_t>(s, code); }
std::int16_t ReadInt16(TQBXStream& s, std::int32_t code) { return ReadLittleEndian<std::int16_t>(s, code); }
std::uint32_t ReadUInt32(TQBXStream& s, std::int32_t code) { return ReadLittleEndian<std::uint32_t>(s, code); }
std::int32_t ReadInt32(TQBXStream& s, std::int32_t code) { return ReadLittleEndian<std::int32_t>(s, code); }
std::uint64_t ReadUInt64(TQBXStream& s, std::int32_t code) { return ReadLittleEndian<std::uint64_t>(s, code); }
std::int64_t ReadInt64(TQBXStream& s, std::int32_t code) { return ReadLittleEndian<std::int64_t>(s, code); }

double ReadDouble(TQBXStream& s, std::int32_t code) {
  const std::uint64_t bits = ReadLittleEndian<std::uint64_t>(s, code);
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

long double ReadExtended(TQBXStream& s, std::int32_t code) {
  // Zeroed so that the padding copied into v after the 10 stored bytes is defined.
  std::uint8_t bytes[16] = {};
  ReadStreamBuffer(bytes, 10, s, code);
  long double v;
  std::memcpy(&v, bytes, sizeof v < 16 ? sizeof v : 16);
  return v;
}

void WriteShortString(TQBXStream& s, std::string_view text, std::int32_t length_code,
                      std::int32_t chars_code) {
  // The length must fit one byte. Checked before writing, so a refused text leaves the stream
  // untouched; "abc" is stored as 03 61 62 63.
  if (text.size() > 255) throw ERangeError();
  WriteUInt8(s, static_cast<std::uint8_t>(text.size()), length_code);
  if (!text.empty()) WriteStreamBuffer(text.data(), static_cast<std::int32_t>(text.size()), s, chars_code);
}

std::string ReadShortString(TQBXStream& s, std::int32_t length_code, std::int32_t chars_code) {
  const std::uint8_t n = ReadUInt8(s, length_code);
  if (n == 0) return {};
  return ReadBytes(s, n, chars_code);
}

void WriteLongString(TQBXStream& s, std::string_view text, std::int32_t length_code,
                     std::int32_t chars_code) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) throw ERangeError();
  // The length takes four bytes here: "abc" is stored as 03 00 00 00 61 62 63.
  WriteInt32(s, static_cast<std::int32_t>(text.size()), length_code);
  if (!text.empty()) WriteStreamBuffer(text.data(), static_cast<std::int32_t>(text.size()), s, chars_code);
}

std::string ReadLongString(TQBXStream& s, std::int32_t length_code, std::int32_t chars_code) {
  // Kept so that an error about a negative length points at the length field, not behind it.
  const std::int64_t position = s.GetPosition();
  const std::int32_t n = ReadInt32(s, length_code);
  // The length's 4 bytes were read in full, hence 4 asked and 4 done; it is the value that is
  // refused.
  if (n < 0) RaiseStreamReadError(length_code, position, s.GetSize(), 4, 4);
  if (n == 0) return {};
  return ReadBytes(s, n, chars_code);
}

std::string ReadBytes(TQBXStream& s, std::int32_t count, std::int32_t code) {
  if (count <= 0) return {};
  // Checked before allocating: a damaged length of 2000000000 in a 100-byte stream raises an error
  // instead of first claiming a string of that size.
  const std::int64_t left = RemainingBytes(s);
  if (count > left) {
    // Read what is there so the message tells how much was found, then refuse.
    const std::int64_t position = s.GetPosition();
    std::string partial(static_cast<std::size_t>(left), '\0');
    // The cast fits, as left is below the 32-bit count. Even when all of it is read, the error
    // follows.
    const std::int32_t read = left > 0 ? s.Read(partial.data(), static_cast<std::int32_t>(left)) : 0;
    RaiseStreamReadError(code, position, s.GetSize(), count, read);
  }
  std::string bytes(static_cast<std::size_t>(count), '\0');
  ReadStreamBuffer(bytes.data(), count, s, code);
  return bytes;
}

}  // namespace qbx
