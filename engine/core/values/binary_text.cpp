// Base64 and hexadecimal codings of binary literals.
#include "engine/core/values/binary_text.h"

#include <cstring>

namespace qbx {
namespace {

// Turns bytes into base64 text, and base64 or hexadecimal text back into bytes. Both decoders
// collect their bytes in a string first, because skipped characters make the final count unknown
// until the end; ToBlock then copies them into a block of that size. A character's position in
// kAlphabet is its value and must agree with Base64Value.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

QBXMemPtr ToBlock(const std::string& bytes) {
  if (bytes.empty()) return QBXMemPtr();
  QBXMemPtr block = MakeQBXMem(bytes.size());
  std::memcpy(block.get(), bytes.data(), bytes.size());
  return block;
}

}  // namespace

std::string EncodeBase64(const void* bytes, std::int32_t length) {
  std::string out;
  if (bytes == nullptr || length <= 0) return out;
  const auto* in = static_cast<const std::uint8_t*>(bytes);
  // Four characters for each started group of three: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((static_cast<std::size_t>(length) + 2) / 3 * 4);
  std::int32_t i = 0;
  for (; i + 2 < length; i += 3) {
    std::uint32_t n = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  // One or two bytes remain and missing bits count as zero: the single byte 0x4D becomes "TQ==".
  if (i < length) {
    std::uint32_t n = in[i] << 16;
    if (i + 1 < length) n |= in[i + 1] << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < length ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

QBXMemPtr DecodeBase64(std::string_view text) {
  std::string bytes;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    int v = Base64Value(c);
    if (v < 0) continue;
    buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    // "TQ" brings 12 bits: 8 form the byte 0x4D and the 4 left over are dropped.
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return ToBlock(bytes);
}

QBXMemPtr DecodeHex(std::string_view text) {
  // The prefix must go first, or its "0" would count as a digit: "0x4D" would start with the byte
  // 0x04.
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
  } else if (!text.empty() && text[0] == '$') {
    text.remove_prefix(1);
  }
  std::string bytes;
  int high = -1;
  for (char c : text) {
    int v = HexValue(c);
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      bytes.push_back(static_cast<char>((high << 4) | v));
      high = -1;
    }
  }
  return ToBlock(bytes);
}

}  // namespace qbx
