// Packing a held row's values into one block and reading them back.
#include "engine/sql/operators/held_row.h"

#include <cstring>

#include "engine/core/base/runtime_errors.h"
#include "engine/core/values/variant.h"

namespace qbx::held_row {
namespace {

// Packs a row's values into one block, reads single values back and compares them. PackedSize has
// to run first on the same vector, because it trims texts and normalises NULLs in place and Pack
// relies on both. Pack stores where each value ends, and Unpack derives a value's start from the
// mark before it, so a slot is reached without walking the row. All three must round offsets the
// same way. Of and Assign connect held values with TQBXVariant.
constexpr std::uint32_t kNullFlag = 0x80000000u;
constexpr std::size_t kValueAlign = 8;

constexpr std::size_t Aligned(std::size_t at) { return (at + kValueAlign - 1) / kValueAlign * kValueAlign; }

// Five bytes per value, rounded up: three values need 15 and get 16.
std::size_t HeaderSize(std::size_t width) {
  return Aligned(width * (sizeof(std::uint32_t) + sizeof(std::uint8_t)));
}

}  // namespace

// A four-byte integer and the text abc in a ten-byte field: the header takes 16, the integer ends
// at 20, the text is trimmed to 4 bytes, starts at 24 and ends at 28, and the row takes 32.
std::size_t PackedSize(std::vector<TQBXHeldValue>& values) {
  std::size_t end = HeaderSize(values.size());
  for (TQBXHeldValue& value : values) {
    if (value.data == nullptr || value.size <= 0) {
      value.data = nullptr;  // no data is NULL, as a value without data reads
      value.size = 0;
      continue;
    }
    // Narrow texts only, as a zero byte in a wide text can be half of a character. A text without
    // a terminator keeps its full size.
    if (value.type == kBaseChar || value.type == kBaseString) {
      const void* terminator = std::memchr(value.data, 0, static_cast<std::size_t>(value.size));
      if (terminator != nullptr) {
        value.size = static_cast<std::int32_t>(static_cast<const std::uint8_t*>(terminator) - value.data) + 1;
      }
    }
    end = Aligned(end) + static_cast<std::size_t>(value.size);
    // Ends are kept in 31 bits: a larger row cannot be held.
    if (end >= kNullFlag) throw EOutOfMemory();
  }
  return Aligned(end);
}

void Pack(const std::vector<TQBXHeldValue>& values, std::uint8_t* row) {
  const std::size_t width = values.size();
  std::uint8_t* types = row + width * sizeof(std::uint32_t);
  std::size_t end = HeaderSize(width);
  // The header's padding too: the row's every byte is set, whatever its memory held.
  std::memset(types + width, 0, end - width * (sizeof(std::uint32_t) + sizeof(std::uint8_t)));
  for (std::size_t slot = 0; slot < width; ++slot) {
    const TQBXHeldValue& value = values[slot];
    std::uint32_t mark = 0;
    if (value.data == nullptr) {
      // A NULL takes no bytes but still records the running end, from which the next value's start
      // is derived.
      mark = static_cast<std::uint32_t>(end) | kNullFlag;
    } else {
      const std::size_t begin = Aligned(end);
      std::memset(row + end, 0, begin - end);
      std::memcpy(row + begin, value.data, static_cast<std::size_t>(value.size));
      end = begin + static_cast<std::size_t>(value.size);
      mark = static_cast<std::uint32_t>(end);
    }
    std::memcpy(row + slot * sizeof mark, &mark, sizeof mark);
    types[slot] = static_cast<std::uint8_t>(value.type);
  }
  std::memset(row + end, 0, Aligned(end) - end);
}

TQBXHeldValue Unpack(const std::uint8_t* row, std::int32_t width, std::int32_t slot) {
  const auto at = static_cast<std::size_t>(slot);
  std::uint32_t mark = 0;
  std::memcpy(&mark, row + at * sizeof mark, sizeof mark);
  TQBXHeldValue value;
  value.type = static_cast<BaseFieldType>(row[static_cast<std::size_t>(width) * sizeof mark + at]);
  if ((mark & kNullFlag) != 0) return value;
  std::size_t begin = HeaderSize(static_cast<std::size_t>(width));
  if (at > 0) {
    std::uint32_t before = 0;
    std::memcpy(&before, row + (at - 1) * sizeof before, sizeof before);
    // The value before may be NULL, so its flag is removed first. With ends 20 and 28, slot 1
    // begins at 24 and has size 4.
    begin = Aligned(before & ~kNullFlag);
  }
  value.data = row + begin;
  value.size = static_cast<std::int32_t>(mark - begin);
  return value;
}

bool NarrowTextLength(const TQBXHeldValue& held, std::size_t& length) {
  if (held.data == nullptr || (held.type != kBaseChar && held.type != kBaseString)) return false;
  length = NarrowTextLength(held.data, static_cast<std::size_t>(held.size));
  return true;
}

std::size_t NarrowTextLength(const std::uint8_t* data, std::size_t size) {
  // Looks at the last byte only, which suffices once PackedSize has cut the text after its first
  // terminator: four bytes of abc and its terminator give 3.
  return size > 0 && data[size - 1] == 0 ? size - 1 : size;
}

// Rests on the padding Pack writes, so it suits values from Unpack; one from Of points at the
// variant's own bytes.
std::size_t ReadableBytes(const TQBXHeldValue& held) { return Aligned(static_cast<std::size_t>(held.size)); }

TQBXHeldValue Of(const TQBXVariant& value) {
  return {value.IsNull() ? nullptr : value.Data(), value.DataSize(), value.DataType()};
}

void Assign(const TQBXHeldValue& held, TQBXVariant& value, bool copy_data) {
  if (held.data == nullptr) {
    value.Clear(held.type);
    return;
  }
  value.SetData(held.data, held.size, copy_data, held.type);
}

int Compare(const TQBXHeldValue& a, const TQBXHeldValue& b, bool case_insensitive) {
  if (a.data == nullptr || b.data == nullptr) {
    // At least one side is NULL here, so equal pointers mean that both are.
    return a.data == b.data ? 0 : (a.data == nullptr ? -1 : 1);
  }
  std::uint8_t order = kCompareEqual;
  // Depends on the text types lying side by side in the enumeration, from kBaseChar to
  // kBaseWideString.
  const auto is_text = [](BaseFieldType type) { return type >= kBaseChar && type <= kBaseWideString; };
  if ((IsBlobBaseType(a.type) && is_text(b.type)) || (IsBlobBaseType(b.type) && is_text(a.type))) {
    // A large object against a text: the values know how to line them up.
    TQBXVariant left;
    TQBXVariant right;
    Assign(a, left, false);
    Assign(b, right, false);
    order = left.Compare(right, {.case_insensitive = case_insensitive});
  } else {
    order = CompareValueData(a.data, a.size, b.data, b.size, a.type, b.type, false, false, -1,
                             case_insensitive);
  }
  return order == kCompareLess ? -1 : (order == kCompareGreater ? 1 : 0);
}

}  // namespace qbx::held_row
