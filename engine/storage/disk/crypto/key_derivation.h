// The cipher key of a database file, derived from the password (or the raw
// key bytes when there is none) and the file's random salt with
// PBKDF2-HMAC over the algorithm's key hash. A password is stretched over
// many rounds, as it may be guessable; raw key bytes are a key already and
// take one round.
#pragma once

#include <crypto++/secblock.h>

#include <cstddef>
#include <cstdint>

#include "engine/core/cursor/crypto_info.h"
#include "engine/storage/disk/crypto/crypto_algorithm.h"

namespace qbx {

inline constexpr unsigned kPasswordKeyRounds = 100000;
inline constexpr unsigned kRawKeyRounds = 1;

// info.KeySize bytes of key. The settings' key size beyond the 56 key bytes
// is taken as 56.
CryptoPP::SecByteBlock DeriveCipherKey(const TQBXCryptoInfo& settings,
                                       const TQBXCryptoAlgorithmInfo& info,
                                       const std::uint8_t* salt, std::size_t salt_size);

}  // namespace qbx
