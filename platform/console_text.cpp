/*
 * Tests text byte by byte for control bytes and marks, drops or reports them; UTF-8 characters
 * pass whole, since their multi-byte sequences use no byte below 0x80.
 */
#include "platform/console_text.h"

namespace platform {

namespace {

constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;

}  // namespace

bool IsControlByte(char c) {
  // Where char is signed, 0xC3 would compare as -61 and count as a control byte.
  const auto byte = static_cast<unsigned char>(c);
  return byte < kFirstPrintable || byte == kDelete;
}

std::string MarkControlBytes(std::string_view text) {
  std::string marked;
  marked.reserve(text.size());
  for (char c : text) {
    if (IsControlByte(c)) {
      marked += kControlMark;
    } else {
      marked += c;
    }
  }
  return marked;
}

std::string DropControlBytes(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (char c : text) {
    if (!IsControlByte(c)) kept += c;
  }
  return kept;
}

bool IsIntactText(std::string_view text) {
  for (char c : text) {
    if (IsControlByte(c)) return false;
  }
  return text.find(kControlMark) == std::string_view::npos;
}

// The line feed is appended last because the dropping would remove it.
std::string CommandLine(std::string_view text) { return DropControlBytes(text) + '\n'; }

}  // namespace platform
