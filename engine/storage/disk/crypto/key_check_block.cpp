// The key check block.
#include "engine/storage/disk/crypto/key_check_block.h"

#include <crypto++/osrng.h>
#include <crypto++/secblock.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/core/base/crc32.h"
#include "engine/storage/disk/crypto/crypto_algorithm.h"

namespace qbx {

namespace {

using Block = TQBXKeyCheckBlock;
// Builds and tests the block that tells whether a key opens a file, and draws the random bytes the
// ciphers use. For a new file the salt is drawn first, the cipher is made with it, and the header
// is then written from that cipher. For an existing file the salt is read back from the block, a
// cipher is made with it, and the check deciphers the stored bytes and compares their CRC.
constexpr std::size_t kCheckBytesSize = Block::kCheckedSize - Block::kCheckBytesOffset;

std::uint32_t LoadUInt32LE(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

void StoreUInt32LE(std::uint8_t* at, std::uint32_t value) {
  // Lowest byte first whatever the machine's order: 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

void FillRandomBytes(void* buffer, std::size_t size) {
  // Every page write draws its vector here: one getrandom call costs about
  // a third of the library's draw, which opens and closes /dev/urandom.
  auto* bytes = static_cast<CryptoPP::byte*>(buffer);
  // getrandom may return fewer bytes than asked, so the loop goes on from where it stopped.
  while (size > 0) {
    const ssize_t got = ::getrandom(bytes, size, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // Fills only what is still missing; bytes already drawn stay.
      CryptoPP::OS_GenerateRandomBlock(false, bytes, size);
      return;
    }
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
}

TQBXCipherSalt NewCipherSalt() {
  TQBXCipherSalt salt;
  FillRandomBytes(salt.KeySalt.data(), salt.KeySalt.size());
  FillRandomBytes(salt.PageNonce.data(), salt.PageNonce.size());
  return salt;
}

TQBXCipherSalt ReadCipherSalt(const std::uint8_t* block) {
  TQBXCipherSalt salt;
  std::copy_n(block + Block::kKeySaltOffset, salt.KeySalt.size(), salt.KeySalt.begin());
  std::copy_n(block + Block::kPageNonceOffset, salt.PageNonce.size(), salt.PageNonce.begin());
  return salt;
}

void WriteCryptoHeader(const TQBXDatabaseCipher& cipher, std::uint8_t* block) {
  block[Block::kAlgorithmOffset] = cipher.GetAlgorithm();
  if (cipher.GetAlgorithm() == craNone) return;
  const TQBXCipherSalt& salt = cipher.GetSalt();
  std::copy(salt.KeySalt.begin(), salt.KeySalt.end(), block + Block::kKeySaltOffset);
  std::copy(salt.PageNonce.begin(), salt.PageNonce.end(), block + Block::kPageNonceOffset);
  FillRandomBytes(block + Block::kCheckBytesOffset, kCheckBytesSize);
  // The CRC must be taken after salt, nonce and check bytes are in place and before Encrypt
  // changes the check bytes.
  StoreUInt32LE(block + Block::kCRCOffset, CalcBlockCRC32(0, block, Block::kCheckedSize));
  block[Block::kModeOffset] = cipher.GetMode();
  cipher.Encrypt(TQBXDatabaseCipher::kKeyCheckUnit, block + Block::kCheckBytesOffset,
                 kCheckBytesSize);
  block[Block::kPasswordFlagOffset] = cipher.HasPassword() ? 1 : 0;
}

bool CheckCryptoHeader(const std::uint8_t* block, const TQBXDatabaseCipher& cipher) {
  if (cipher.GetAlgorithm() == craNone) return true;
  // Deciphers in a copy, so the caller's block stays as stored.
  CryptoPP::SecByteBlock copy(block, Block::kCheckedSize);
  cipher.Decrypt(TQBXDatabaseCipher::kKeyCheckUnit, copy.data() + Block::kCheckBytesOffset,
                 kCheckBytesSize);
  return CalcBlockCRC32(0, copy.data(), Block::kCheckedSize) ==
         LoadUInt32LE(block + Block::kCRCOffset);
}

}  // namespace qbx
