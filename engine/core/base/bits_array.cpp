// Bit array with a set-bit count and its stream form (drawn in bits_array.h).
#include "engine/core/base/bits_array.h"

#include <cstring>

#include "engine/core/base/bit_functions.h"
#include "engine/core/base/exception.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/runtime_errors.h"
#include "engine/core/base/stream.h"
#include "engine/core/base/stream_io.h"

namespace qbx {

namespace {
constexpr const char* kInvalidBit = "Invalid bit no = %d, number of bits = %d";
}

TQBXBitsArray::~TQBXBitsArray() { QBXMemDeleter()(buffer_); }

void TQBXBitsArray::SetBitCount(std::int32_t n) {
  if (n < 0) throw ERangeError();
  TQBXMemoryManager& manager = MemoryManager();
  if (n == 0) {
    manager.FreeAndNilMem(buffer_);
    bit_count_ = 0;
    set_bit_count_ = 0;
    return;
  }
  const auto bytes = static_cast<std::size_t>(ByteCount(n));
  if (buffer_ != nullptr) {
    manager.ReallocMemZeroed(buffer_, bytes);
  } else {
    buffer_ = static_cast<std::uint8_t*>(manager.AllocMem(bytes));
  }
  if (n < bit_count_) {
    // Bits cut off inside the last byte are cleared so a later growth shows them clear.
    for (std::int64_t bit = n; bit < static_cast<std::int64_t>(bytes) * 8; ++bit) SetNullBit(false, bit, buffer_);
    bit_count_ = n;
    set_bit_count_ = CountSetBits();
  }
  bit_count_ = n;
}

std::int32_t TQBXBitsArray::CountSetBits() const {
  std::int32_t count = 0;
  for (std::int32_t i = 0; i < bit_count_; ++i) {
    if (IsNullBit(i, buffer_)) ++count;
  }
  return count;
}

bool TQBXBitsArray::GetBit(std::int32_t n) const {
  if (n < 0 || n >= bit_count_) throw EQBXException::CreateFmt(10394, kInvalidBit, {n, bit_count_});
  return IsNullBit(n, buffer_);
}

void TQBXBitsArray::SetBit(std::int32_t n, bool value) {
  if (n < 0 || n >= bit_count_) throw EQBXException::CreateFmt(10395, kInvalidBit, {n, bit_count_});
  if (IsNullBit(n, buffer_) == value) return;
  set_bit_count_ += value ? 1 : -1;
  SetNullBit(value, n, buffer_);
}

bool TQBXBitsArray::FindBit(bool value, std::int32_t* index) const {
  for (std::int32_t i = 0; i < bit_count_; ++i) {
    if (IsNullBit(i, buffer_) == value) {
      *index = i;
      return true;
    }
  }
  return false;
}

void TQBXBitsArray::SaveToStream(TQBXStream& stream) const {
  if (bit_count_ > 0 && buffer_ == nullptr) throw EQBXException::Create(10399, "Nil pointer occured");
  WriteInt32(stream, bit_count_, 10398);
  WriteInt32(stream, set_bit_count_, 10427);
  if (bit_count_ > 0) {
    WriteStreamBuffer(buffer_, static_cast<std::int32_t>(ByteCount(bit_count_)), stream, 10400);
  }
}

void TQBXBitsArray::LoadFromStream(TQBXStream& stream) {
  const std::int64_t position = stream.GetPosition();
  const std::int32_t bits = ReadInt32(stream, 10401);
  if (bits < 0) RaiseStreamReadError(10401, position, stream.GetSize(), 4, 4);
  const std::int32_t set_bits = ReadInt32(stream, 10426);
  // The count is kept as stored and moved by SetBit: one outside 0 .. n
  // cannot be right and would overflow there.
  if (set_bits < 0 || set_bits > bits) RaiseStreamReadError(10426, position + 4, stream.GetSize(), 4, 4);
  // The bytes are read into a block of their own first: a short stream must
  // neither size a buffer it cannot fill nor leave this array half loaded.
  QBXMemPtr bytes;
  if (bits > 0) {
    const std::int64_t byte_count = ByteCount(bits);
    if (byte_count > RemainingBytes(stream)) {
      const std::int64_t at = stream.GetPosition();
      RaiseStreamReadError(10402, at, stream.GetSize(), byte_count, RemainingBytes(stream));
    }
    bytes = MakeQBXMem(static_cast<std::size_t>(byte_count));
    ReadStreamBuffer(bytes.get(), static_cast<std::int32_t>(byte_count), stream, 10402);
  }
  MemoryManager().FreeAndNilMem(buffer_);
  buffer_ = bytes.release();
  bit_count_ = bits;
  set_bit_count_ = set_bits;
}

}  // namespace qbx
