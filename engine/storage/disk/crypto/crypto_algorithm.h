// The ciphers a database file may be encrypted with, and what each needs:
// how many key bytes its block cipher takes and which hash turns a password
// into them.
//
//   value  algorithm          block cipher                 key bytes  key hash
//   0      craNone            none
//   1      craRijndael_128    AES                          16         RIPEMD-128
//   2      craRijndael_256    AES                          32         SHA-256
//   3      craBlowfish        Blowfish                     56         SHA-256
//   4      craTwofish_128     Twofish                      16         RIPEMD-128
//   5      craTwofish_256     Twofish                      32         SHA-256
//   6      craSquare          Square                       16         SHA-256
//   7      craDES_Single_8    DES                          8          SHA-256
//   8      craDES_Double_8    DES twice, one key           8          SHA-256
//   9      craDES_Double_16   DES twice, two keys          16         SHA-256
//   10     craDES_Triple_8    DES-EDE, one key (= DES)     8          SHA-256
//   11     craDES_Triple_16   DES-EDE, two keys            16         SHA-256
//   12     craDES_Triple_24   DES-EDE, three keys          24         SHA-256
//
// In the DES family the number is the key bytes taken from the key
// material; a cipher that needs more repeats them (the keying options of
// triple DES).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/cursor/crypto_info.h"

namespace qbx {

enum TQBXCryptoAlgorithm : std::uint8_t {
  craNone = 0,
  craRijndael_128 = 1,
  craRijndael_256 = 2,
  craBlowfish = 3,
  craTwofish_128 = 4,
  craTwofish_256 = 5,
  craSquare = 6,
  craDES_Single_8 = 7,
  craDES_Double_8 = 8,
  craDES_Double_16 = 9,
  craDES_Triple_8 = 10,
  craDES_Triple_16 = 11,
  craDES_Triple_24 = 12,
};

inline constexpr std::uint8_t kLastCryptoAlgorithm = craDES_Triple_24;
inline constexpr std::uint8_t kLastCryptoMode = qcmOFB;

// The hash a key is derived with.
enum class TQBXKeyHash { kRIPEMD128, kSHA256 };

struct TQBXCryptoAlgorithmInfo {
  const char* Name;
  std::size_t KeySize;  // key bytes derived for the cipher
  TQBXKeyHash KeyHash;
};

// Whether algorithm names a cipher (1 to 12); 0 is none.
bool IsCipherAlgorithm(std::uint8_t algorithm);
bool IsKnownCryptoMode(std::uint8_t mode);
// REQUIRES: IsCipherAlgorithm(algorithm).
const TQBXCryptoAlgorithmInfo& CryptoAlgorithmInfo(std::uint8_t algorithm);

}  // namespace qbx
