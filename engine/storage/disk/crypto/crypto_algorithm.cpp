// The table of ciphers.
#include "engine/storage/disk/crypto/crypto_algorithm.h"

#include <array>

namespace qbx {

namespace {

// Rows stand in the order of the algorithm numbers from 1, since CryptoAlgorithmInfo finds them by
// position; a new cipher needs its row, its enum value and kLastCryptoAlgorithm changed together.
constexpr std::array<TQBXCryptoAlgorithmInfo, kLastCryptoAlgorithm> kAlgorithms = {{
    {"Rijndael_128", 16, TQBXKeyHash::kRIPEMD128},
    {"Rijndael_256", 32, TQBXKeyHash::kSHA256},
    {"Blowfish", 56, TQBXKeyHash::kSHA256},
    {"Twofish_128", 16, TQBXKeyHash::kRIPEMD128},
    {"Twofish_256", 32, TQBXKeyHash::kSHA256},
    {"Square", 16, TQBXKeyHash::kSHA256},
    {"DES_Single_8", 8, TQBXKeyHash::kSHA256},
    {"DES_Double_8", 8, TQBXKeyHash::kSHA256},
    {"DES_Double_16", 16, TQBXKeyHash::kSHA256},
    {"DES_Triple_8", 8, TQBXKeyHash::kSHA256},
    {"DES_Triple_16", 16, TQBXKeyHash::kSHA256},
    {"DES_Triple_24", 24, TQBXKeyHash::kSHA256},
}};

}  // namespace

bool IsCipherAlgorithm(std::uint8_t algorithm) {
  return algorithm != craNone && algorithm <= kLastCryptoAlgorithm;
}

bool IsKnownCryptoMode(std::uint8_t mode) { return mode <= kLastCryptoMode; }

const TQBXCryptoAlgorithmInfo& CryptoAlgorithmInfo(std::uint8_t algorithm) {
  // Number 1 reads row 0 and 12 reads row 11. craNone has no row, so callers test
  // IsCipherAlgorithm first.
  return kAlgorithms[algorithm - 1];
}

}  // namespace qbx
