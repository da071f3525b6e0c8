// The encryption settings a session, a database object and a page manager
// carry. Algorithm 0 means no encryption.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace qbx {

// Cipher modes.
enum TQBXCryptoMode : std::uint8_t { qcmCTS = 0, qcmCBC = 1, qcmCFB = 2, qcmOFB = 3 };

struct TQBXCryptoInfo {
  std::array<std::uint8_t, 56> Key{};           // raw key, used when no password is set
  std::uint16_t KeySize = 56;                   // key bytes used
  std::array<std::uint8_t, 32> InitVector{};    // used with UseInitVector
  std::string Password;                         // empty for none
  std::uint8_t Algorithm = 0;                   // TQBXCryptoAlgorithm; 0 none
  std::uint8_t Mode = qcmCTS;
  std::uint8_t UseInitVector = 0;               // 1: InitVector, 0: the cipher's default

  // Overwrites the password's bytes and every field with zeros.
  void Wipe() {
    if (!Password.empty()) {
      volatile char* bytes = Password.data();
      for (std::size_t i = 0; i < Password.size(); ++i) bytes[i] = 0;
    }
    Password.clear();
    Key.fill(0);
    InitVector.fill(0);
    KeySize = 0;
    Algorithm = 0;
    Mode = 0;
    UseInitVector = 0;
  }
};

}  // namespace qbx
