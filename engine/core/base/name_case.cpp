// Upper-casing and equality of engine object names.
#include "engine/core/base/name_case.h"

#include <algorithm>

#include "platform/casing.h"

namespace qbx {

namespace {

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// FNV-1a over the bytes, then a mix so the low bits a table masks depend on
// every byte.
constexpr std::uint32_t kHashBasis = 2166136261u;
constexpr std::uint32_t kHashPrime = 16777619u;

std::uint32_t HashStep(std::uint32_t hash, unsigned char c) { return (hash ^ c) * kHashPrime; }

std::uint32_t HashFinish(std::uint32_t hash) {
  hash ^= hash >> 16;
  hash *= 0x7feb352du;
  return hash ^ (hash >> 15);
}

}  // namespace

std::string UpperName(std::string_view name) {
  if (!IsAscii(name)) return platform::UpperUtf8(name);
  // Names are nearly always ASCII; their root-locale upper case is plain
  // ASCII upper case, without a round trip through UTF-16.
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool SameName(std::string_view a, std::string_view b) {
  // As UpperName of both, without building them while the names are ASCII.
  // The root locale's upper case maps each character on its own, to one
  // character or more: over a common ASCII prefix both forms run alike, so
  // the first ASCII pair that differs tells them apart. A lookup among a
  // table's hundreds of index names mostly stops at the first bytes.
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (((static_cast<unsigned char>(a[i]) | static_cast<unsigned char>(b[i])) & 0x80) != 0) {
      return UpperName(a) == UpperName(b);
    }
    if (upper(a[i]) != upper(b[i])) return false;
  }
  if (a.size() == b.size()) return true;
  // The longer name's rest has an upper case of its own, unless it is not
  // ASCII (a byte that is no character may come out as none).
  const std::string_view rest = a.size() > b.size() ? a.substr(common) : b.substr(common);
  return !IsAscii(rest) && UpperName(a) == UpperName(b);
}

std::uint32_t NameHash(std::string_view name) {
  std::uint32_t hash = kHashBasis;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // Past ASCII the root locale's upper case may change the length
    // ("straße" -> "STRASSE"): hash the upper case itself.
    if (byte >= 0x80) {
      hash = kHashBasis;
      for (char upper : UpperName(name)) hash = HashStep(hash, static_cast<unsigned char>(upper));
      return HashFinish(hash);
    }
    hash = HashStep(hash, byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 'a' + 'A') : byte);
  }
  return HashFinish(hash);
}

}  // namespace qbx
