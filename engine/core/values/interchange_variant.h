// The host library's variant: a type code and one value, as the dataset
// layer hands values to and from TQBXVariant.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qbx {

// Host variant type codes.
enum HostVarType : std::uint16_t {
  varEmpty = 0,
  varNull = 1,
  varSmallint = 2,
  varInteger = 3,
  varSingle = 4,
  varDouble = 5,
  varCurrency = 6,
  varDate = 7,
  varOleStr = 8,
  varBoolean = 11,
  varShortInt = 16,
  varByte = 17,
  varWord = 18,
  varLongWord = 19,
  varInt64 = 20,
  varString = 256,           // first of the single-byte string family (256..287)
  varStringLast = 287,
  varArray = 0x2000,
  varByteArray = varArray | varByte,  // one-dimensional array of bytes (8209)
};

struct HostVariant {
  std::uint16_t type = varEmpty;
  std::int64_t integer = 0;          // the integer kinds and Boolean (0 / 1)
  double real = 0;                   // Single, Double, Currency, Date
  std::string text;                  // single-byte string family
  std::u16string wide_text;          // OleStr
  std::vector<std::uint8_t> bytes;   // byte array, indexed from 0

  static HostVariant Of(std::uint16_t type) {
    HostVariant h;
    h.type = type;
    return h;
  }
  static HostVariant Null() { return Of(varNull); }
  static HostVariant Integer(std::uint16_t type, std::int64_t v) {
    HostVariant h = Of(type);
    h.integer = v;
    return h;
  }
  static HostVariant Real(std::uint16_t type, double v) {
    HostVariant h = Of(type);
    h.real = v;
    return h;
  }
  static HostVariant Text(std::string v) {
    HostVariant h = Of(varString);
    h.text = std::move(v);
    return h;
  }
  static HostVariant OleText(std::u16string v) {
    HostVariant h = Of(varOleStr);
    h.wide_text = std::move(v);
    return h;
  }
  static HostVariant ByteArray(std::vector<std::uint8_t> v) {
    HostVariant h = Of(varByteArray);
    h.bytes = std::move(v);
    return h;
  }
};

}  // namespace qbx
