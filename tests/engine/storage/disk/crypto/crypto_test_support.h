// Settings and buffers the cipher tests share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/cursor/crypto_info.h"
#include "engine/storage/disk/crypto/crypto_algorithm.h"

namespace qbx::test {

// A file a parameterised test runs over, plain or encrypted.
struct FileCase {
  const char* name;
  std::uint8_t algorithm;  // craNone: a plain file
};

inline TQBXCryptoInfo PasswordSettings(std::uint8_t algorithm, std::uint8_t mode,
                                       const std::string& password) {
  TQBXCryptoInfo info;
  info.Algorithm = algorithm;
  info.Mode = mode;
  info.Password = password;
  return info;
}

// Raw key bytes 1, 2, 3, ... shifted by seed; no password.
inline TQBXCryptoInfo KeySettings(std::uint8_t algorithm, std::uint8_t mode,
                                  std::uint8_t seed = 0) {
  TQBXCryptoInfo info;
  info.Algorithm = algorithm;
  info.Mode = mode;
  for (std::size_t i = 0; i < info.Key.size(); ++i) {
    info.Key[i] = static_cast<std::uint8_t>(i + 1 + seed);
  }
  return info;
}

inline std::vector<std::uint8_t> CountingBytes(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return bytes;
}

inline const char* ModeName(std::uint8_t mode) {
  static const char* const kNames[] = {"CTS", "CBC", "CFB", "OFB"};
  return mode <= qcmOFB ? kNames[mode] : "unknown";
}

struct CipherCase {
  std::uint8_t algorithm;
  std::uint8_t mode;
};

// Every cipher algorithm in every mode: the table of the round-trip tests.
inline std::vector<CipherCase> EveryAlgorithmAndMode() {
  std::vector<CipherCase> cases;
  for (std::uint8_t algorithm = 1; algorithm <= kLastCryptoAlgorithm; ++algorithm) {
    for (std::uint8_t mode = 0; mode <= kLastCryptoMode; ++mode) cases.push_back({algorithm, mode});
  }
  return cases;
}

// "Blowfish_CFB": a parameterised test's name for its case.
template <typename Info>
std::string CipherCaseName(const Info& info) {
  return std::string(CryptoAlgorithmInfo(info.param.algorithm).Name) + "_" +
         ModeName(info.param.mode);
}

}  // namespace qbx::test
