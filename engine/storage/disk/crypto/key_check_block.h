// The key check block: the part of the file header that tells whether a
// password (or key) opens the file, and that keeps the file's cipher salt.
//
//   offset  size  field
//   0       16    key salt: random, in clear
//   16      16    page nonce: random, in clear
//   32      224   check bytes: random, stored enciphered (unit -1)
//   256     4     uint32 CRC-32 (from 0, not inverted) of bytes 0 to 255
//                 before enciphering
//   260     1     cipher algorithm
//   261     1     cipher mode; bit 7 set by the page manager when pages
//                 carry write vectors (file_header.h)
//   262     1     password flag: 1 when the key came from a password
//   263     5     not used, zero
//
// A wrong password or key deciphers the check bytes to others, so the CRC
// does not match but for a collision. With algorithm 0 only byte 260 is
// written and nothing is checked.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/storage/disk/crypto/database_cipher.h"

namespace qbx {

struct TQBXKeyCheckBlock {
  static constexpr std::size_t kSize = 268;
  static constexpr std::size_t kKeySaltOffset = 0;
  static constexpr std::size_t kPageNonceOffset = 16;
  static constexpr std::size_t kCheckBytesOffset = 32;
  static constexpr std::size_t kCheckedSize = 256;  // bytes the CRC covers
  static constexpr std::size_t kCRCOffset = 256;
  static constexpr std::size_t kAlgorithmOffset = 260;
  static constexpr std::size_t kModeOffset = 261;
  static constexpr std::size_t kPasswordFlagOffset = 262;
};

// Fills size bytes from the system's random generator.
void FillRandomBytes(void* buffer, std::size_t size);
// A fresh random salt and nonce for a new file.
TQBXCipherSalt NewCipherSalt();
// The salt and nonce a block keeps.
TQBXCipherSalt ReadCipherSalt(const std::uint8_t* block);

// Fills the block for the cipher, which was made with a salt from
// NewCipherSalt. Raises what the cipher's Encrypt raises.
void WriteCryptoHeader(const TQBXDatabaseCipher& cipher, std::uint8_t* block);
// Whether the cipher (made with the block's salt) opens the block: true for
// algorithm 0. Raises what the cipher's Decrypt raises.
bool CheckCryptoHeader(const std::uint8_t* block, const TQBXDatabaseCipher& cipher);

}  // namespace qbx
