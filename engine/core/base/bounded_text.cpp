// Bounded narrow and wide texts in byte buffers.
#include "engine/core/base/bounded_text.h"

#include <cstring>

namespace qbx {

std::size_t BoundedNarrowLength(const void* data, std::size_t max_bytes) {
  const auto* text = static_cast<const char*>(data);
  // Without a real bound the search must stop at the terminator alone, so strlen replaces memchr.
  if (max_bytes == kTerminatedText) return std::strlen(text);
  const void* zero = std::memchr(text, 0, max_bytes);
  // A text that fills the buffer has no zero byte, and its length is the whole bound.
  return zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - text) : max_bytes;
}

std::size_t BoundedWideUnits(const void* data, std::size_t max_bytes) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // Halving drops an odd last byte: 5 bytes hold at most 2 units. A unit ends the text only when
  // both its bytes are zero, so 41 00 counts as a character.
  const std::size_t limit = max_bytes / 2;
  std::size_t units = 0;
  while (units < limit && (bytes[units * 2] != 0 || bytes[units * 2 + 1] != 0)) ++units;
  return units;
}

std::string_view BoundedNarrowText(const void* data, std::size_t max_bytes) {
  return std::string_view(static_cast<const char*>(data), BoundedNarrowLength(data, max_bytes));
}

std::u16string BoundedWideText(const void* data, std::size_t max_bytes) {
  std::u16string text(BoundedWideUnits(data, max_bytes), u'\0');
  std::memcpy(text.data(), data, text.size() * sizeof(char16_t));
  return text;
}

BoundedWideCopy::BoundedWideCopy(const void* data, std::size_t max_bytes) {
  const std::size_t units = BoundedWideUnits(data, max_bytes);
  char16_t* target = inline_;
  // 128 units still fit inline; 129 go to spill_. The view points into this object's own storage,
  // which is why copying is deleted.
  if (units > kInlineUnits) {
    spill_.resize(units);
    target = spill_.data();
  }
  std::memcpy(target, data, units * sizeof(char16_t));
  view_ = std::u16string_view(target, units);
}

}  // namespace qbx
