// The four cipher modes over a keyed block cipher, each keeping the
// buffer's length so that a page stays a page:
//   qcmCTS  CBC with cipher-text stealing for buffers longer than a block;
//   qcmCBC  CBC over the whole blocks; a tail shorter than a block is
//           XORed with the enciphered last cipher block (or IV);
//   qcmCFB  full-block cipher feedback, any length;
//   qcmOFB  output feedback, any length.
// A buffer of one block or less goes as in qcmCBC in both block modes.
#pragma once

#include <crypto++/cryptlib.h>

#include <cstddef>
#include <cstdint>

#include "engine/core/cursor/crypto_info.h"

namespace qbx {

// Enciphers size bytes in place from iv (one block of forward).
// REQUIRES: mode is one of the four.
void EncipherInMode(CryptoPP::BlockCipher& forward, TQBXCryptoMode mode, const std::uint8_t* iv,
                    std::uint8_t* buffer, std::size_t size);
// Undoes EncipherInMode; inverse is the deciphering object of the same key.
void DecipherInMode(CryptoPP::BlockCipher& forward, CryptoPP::BlockCipher& inverse,
                    TQBXCryptoMode mode, const std::uint8_t* iv, std::uint8_t* buffer,
                    std::size_t size);

}  // namespace qbx
