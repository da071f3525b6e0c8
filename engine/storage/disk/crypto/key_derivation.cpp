// Key derivation.
#include "engine/storage/disk/crypto/key_derivation.h"

#include <crypto++/pwdbased.h>
#include <crypto++/ripemd.h>
#include <crypto++/sha.h>

#include <algorithm>

namespace qbx {

namespace {

// Turns a password or raw key bytes into a cipher key of the length the algorithm asks for. The
// caller's settings choose secret and round count, the algorithm's info chooses hash and key size,
// and the template runs PBKDF2 with them. Changing any of these gives another key, and existing
// files would no longer open.
template <typename Hash>
void Derive(CryptoPP::SecByteBlock& key, const std::uint8_t* secret, std::size_t secret_size,
            const std::uint8_t* salt, std::size_t salt_size, unsigned rounds) {
  CryptoPP::PKCS5_PBKDF2_HMAC<Hash> kdf;
  kdf.DeriveKey(key.data(), key.size(), 0, secret, secret_size, salt, salt_size, rounds, 0);
}

}  // namespace

CryptoPP::SecByteBlock DeriveCipherKey(const TQBXCryptoInfo& settings,
                                       const TQBXCryptoAlgorithmInfo& info,
                                       const std::uint8_t* salt, std::size_t salt_size) {
  // A password wins: key bytes are ignored when both are set.
  const bool has_password = !settings.Password.empty();
  const auto* secret = has_password
                           ? reinterpret_cast<const std::uint8_t*>(settings.Password.data())
                           : settings.Key.data();
  // A KeySize of 60 reads only the 56 bytes there are.
  const std::size_t secret_size =
      has_password ? settings.Password.size()
                   : std::min<std::size_t>(settings.KeySize, settings.Key.size());
  const unsigned rounds = has_password ? kPasswordKeyRounds : kRawKeyRounds;
  CryptoPP::SecByteBlock key(info.KeySize);
  if (info.KeyHash == TQBXKeyHash::kRIPEMD128) {
    Derive<CryptoPP::RIPEMD128>(key, secret, secret_size, salt, salt_size, rounds);
  } else {
    Derive<CryptoPP::SHA256>(key, secret, secret_size, salt, salt_size, rounds);
  }
  return key;
}

}  // namespace qbx
