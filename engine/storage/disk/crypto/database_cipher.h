// TQBXDatabaseCipher: the cipher of one database file. Offers enciphering
// and deciphering a buffer in place (a page, part of the key check block)
// with the file's algorithm and mode under the key derived from the
// password or key bytes and the file's salt.
//
// Every buffer is a numbered unit (a page's number; kKeyCheckUnit for the
// key check bytes) and starts from its own initial vector,
// E(K, base xor LE64(unit) xor write vector), where the base is the file's
// random nonce xored with the settings' initial vector when that is used.
// So equal pages do not encipher alike, and a file's pages never share a
// vector with another file's.
//
// The write vector is kWriteVectorSize fresh random bytes drawn for a
// write of a page and stored beside it in clear (EncryptFresh). Without it
// (files made before pages had room for one, and the key check bytes) a
// unit enciphers from the same vector at every write, so two versions of a
// page would show their XOR (OFB, CFB) or where they first differ (CBC,
// CTS).
//
// Thread safety: none; its user serialises calls (the page manager's
// critical section).
#pragma once

#include <crypto++/cryptlib.h>
#include <crypto++/secblock.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/core/cursor/crypto_info.h"

namespace qbx {

// The random, public inputs of a file's cipher, kept in its key check block.
struct TQBXCipherSalt {
  static constexpr std::size_t kSize = 16;
  std::array<std::uint8_t, kSize> KeySalt{};    // salts the key derivation
  std::array<std::uint8_t, kSize> PageNonce{};  // base of the units' vectors
};

class TQBXDatabaseCipher {
 public:
  static constexpr std::int64_t kKeyCheckUnit = -1;
  static constexpr std::size_t kWriteVectorSize = 16;

  // Takes the algorithm, mode and password flag of the settings and derives
  // the key. An unknown algorithm or mode derives nothing: Encrypt and
  // Decrypt raise then. The settings are not kept.
  TQBXDatabaseCipher(const TQBXCryptoInfo& settings, const TQBXCipherSalt& salt);
  ~TQBXDatabaseCipher();
  TQBXDatabaseCipher(const TQBXDatabaseCipher&) = delete;
  TQBXDatabaseCipher& operator=(const TQBXDatabaseCipher&) = delete;

  // Enciphers size bytes of unit in place; nothing for algorithm 0. Raises
  // 10699 for an unknown algorithm, 10701 for an unknown mode.
  void Encrypt(std::int64_t unit, std::uint8_t* buffer, std::size_t size) const;
  // Deciphers what Encrypt made; 10700 and 10702 as above.
  void Decrypt(std::int64_t unit, std::uint8_t* buffer, std::size_t size) const;
  // Draws a fresh write vector into write_vector (kWriteVectorSize bytes)
  // and enciphers size bytes of unit in place from it; as Encrypt else.
  void EncryptFresh(std::int64_t unit, std::uint8_t* buffer, std::size_t size,
                    std::uint8_t* write_vector) const;
  // Enciphers from a write vector drawn before, or deciphers with the
  // vector the bytes were enciphered from.
  void EncryptWith(std::int64_t unit, std::uint8_t* buffer, std::size_t size,
                   const std::uint8_t* write_vector) const;
  void DecryptWith(std::int64_t unit, std::uint8_t* buffer, std::size_t size,
                   const std::uint8_t* write_vector) const;

  std::uint8_t GetAlgorithm() const { return algorithm_; }
  std::uint8_t GetMode() const { return mode_; }
  bool HasPassword() const { return has_password_; }
  const TQBXCipherSalt& GetSalt() const { return salt_; }

 private:
  // False for algorithm 0; raises the code pair's codes for unknown values.
  bool CheckUsable(std::int32_t algorithm_code, std::int32_t mode_code) const;
  // write_vector: kWriteVectorSize bytes, or null for a unit's fixed vector.
  void InitialVector(std::int64_t unit, const std::uint8_t* write_vector, std::uint8_t* iv) const;
  void EncryptFrom(std::int64_t unit, const std::uint8_t* write_vector, std::uint8_t* buffer,
                   std::size_t size) const;
  void DecryptFrom(std::int64_t unit, const std::uint8_t* write_vector, std::uint8_t* buffer,
                   std::size_t size) const;

  std::uint8_t algorithm_;                          // TQBXCryptoAlgorithm
  std::uint8_t mode_;                               // TQBXCryptoMode
  bool has_password_;                               // the key came from a password
  TQBXCipherSalt salt_;                             // as stored in the file
  std::unique_ptr<CryptoPP::BlockCipher> forward_;  // keyed; null when unusable
  std::unique_ptr<CryptoPP::BlockCipher> inverse_;  // keyed; null when unusable
  CryptoPP::SecByteBlock vector_base_;              // one block: nonce xor settings' IV
};

}  // namespace qbx
