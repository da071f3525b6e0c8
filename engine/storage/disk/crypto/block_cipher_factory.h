// Keyed block cipher objects of the cipher library for an algorithm.
#pragma once

#include <crypto++/cryptlib.h>

#include <cstdint>
#include <memory>

namespace qbx {

enum class TQBXCipherDirection { kForward, kInverse };

// The algorithm's block cipher keyed with key, which holds
// CryptoAlgorithmInfo(algorithm).KeySize bytes.
// REQUIRES: IsCipherAlgorithm(algorithm).
std::unique_ptr<CryptoPP::BlockCipher> MakeBlockCipher(std::uint8_t algorithm,
                                                       TQBXCipherDirection direction,
                                                       const std::uint8_t* key);

}  // namespace qbx
