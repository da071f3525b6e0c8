// Texts held in byte buffers: narrow (UTF-8) bytes or wide (UTF-16) units
// that end at the first zero unit or at the end of the buffer, whichever
// comes first. Record fields, variant blocks and key parts all hold them.
//
// Alignment rule: a buffer carries no alignment promise, so wide units are
// always copied out with memcpy, never read through a char16_t pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qbx {

// The bound of a text known to be zero-terminated.
inline constexpr std::size_t kTerminatedText = SIZE_MAX;

// Bytes of the narrow text in the first max_bytes of data.
std::size_t BoundedNarrowLength(const void* data, std::size_t max_bytes);

// Units of the wide text in the first max_bytes of data; an odd last byte is
// not a unit.
std::size_t BoundedWideUnits(const void* data, std::size_t max_bytes);

// The narrow text in the first max_bytes of data (a view into data).
std::string_view BoundedNarrowText(const void* data, std::size_t max_bytes);

// A copy of the wide text in the first max_bytes of data.
std::u16string BoundedWideText(const void* data, std::size_t max_bytes);

// The wide text in the first max_bytes of data, copied out for reading as
// units: a text of up to kInlineUnits units lands in the object itself, so
// that comparing short texts (index keys) allocates nothing.
class BoundedWideCopy {
 public:
  static constexpr std::size_t kInlineUnits = 128;

  BoundedWideCopy(const void* data, std::size_t max_bytes);
  BoundedWideCopy(const BoundedWideCopy&) = delete;
  BoundedWideCopy& operator=(const BoundedWideCopy&) = delete;

  std::u16string_view View() const { return view_; }

 private:
  char16_t inline_[kInlineUnits];
  std::u16string spill_;  // a longer text
  std::u16string_view view_;
};

// The bound of a buffer whose size is given as a signed count, negative for
// a terminated text.
inline std::size_t TextBound(std::int64_t size) {
  return size < 0 ? kTerminatedText : static_cast<std::size_t>(size);
}

}  // namespace qbx
