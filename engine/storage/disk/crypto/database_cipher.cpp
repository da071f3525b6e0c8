// A database file's cipher.
#include "engine/storage/disk/crypto/database_cipher.h"

#include <algorithm>

#include "engine/core/base/exception.h"
#include "engine/storage/disk/crypto/block_cipher_factory.h"
#include "engine/storage/disk/crypto/cipher_modes.h"
#include "engine/storage/disk/crypto/crypto_algorithm.h"
#include "engine/storage/disk/crypto/key_check_block.h"
#include "engine/storage/disk/crypto/key_derivation.h"

namespace qbx {

// Enciphers and deciphers units of a database file in place, each under an initial vector derived
// from its unit number. The constructor derives the key, builds a forward and an inverse cipher
// from it, and mixes nonce and optional user vector into a base. The public calls first pass
// CheckUsable, then EncryptFrom or DecryptFrom computes the vector and runs the mode. Deciphering
// succeeds only with the unit number and write vector used for enciphering.
TQBXDatabaseCipher::TQBXDatabaseCipher(const TQBXCryptoInfo& settings,
                                       const TQBXCipherSalt& salt)
    : algorithm_(settings.Algorithm),
      mode_(settings.Mode),
      has_password_(!settings.Password.empty()),
      salt_(salt) {
  // Unsupported settings do not raise here; the ciphers stay unset and CheckUsable reports the
  // problem at first use.
  if (!IsCipherAlgorithm(algorithm_) || !IsKnownCryptoMode(mode_)) return;
  const TQBXCryptoAlgorithmInfo& info = CryptoAlgorithmInfo(algorithm_);
  const CryptoPP::SecByteBlock key =
      DeriveCipherKey(settings, info, salt.KeySalt.data(), salt.KeySalt.size());
  forward_ = MakeBlockCipher(algorithm_, TQBXCipherDirection::kForward, key.data());
  inverse_ = MakeBlockCipher(algorithm_, TQBXCipherDirection::kInverse, key.data());

  // Zero-filled first, so any bytes the nonce does not reach have a fixed value. Ciphers with
  // 8-byte blocks take at most the first 8 nonce bytes.
  vector_base_.CleanNew(forward_->BlockSize());
  std::copy_n(salt.PageNonce.begin(), std::min(vector_base_.size(), salt.PageNonce.size()),
              vector_base_.begin());
  if (settings.UseInitVector != 0) {
    CryptoPP::xorbuf(vector_base_.data(), settings.InitVector.data(),
                     std::min(vector_base_.size(), settings.InitVector.size()));
  }
}

TQBXDatabaseCipher::~TQBXDatabaseCipher() {
  // The key schedules and the vector base live in the library's secure
  // blocks, which are zeroed when they go.
  salt_ = TQBXCipherSalt{};
}

// False means no encryption, and callers then leave the buffer as it is. This must run before the
// ciphers are touched, as they exist only for a known algorithm and mode.
bool TQBXDatabaseCipher::CheckUsable(std::int32_t algorithm_code, std::int32_t mode_code) const {
  if (algorithm_ == craNone) return false;
  if (!IsCipherAlgorithm(algorithm_)) {
    throw EQBXException::CreateFmt(algorithm_code, "Error - unknown crypto algorithm = %d",
                                   {static_cast<std::int32_t>(algorithm_)});
  }
  if (!IsKnownCryptoMode(mode_)) {
    throw EQBXException::CreateFmt(mode_code, "Error - unknown crypto mode = %d", {static_cast<std::int32_t>(mode_)});
  }
  return true;
}

void TQBXDatabaseCipher::InitialVector(std::int64_t unit, const std::uint8_t* write_vector,
                                       std::uint8_t* iv) const {
  // Works on a copy so that the base stays the same for every unit.
  CryptoPP::SecByteBlock input(vector_base_);
  const auto bits = static_cast<std::uint64_t>(unit);
  for (std::size_t i = 0; i < 8 && i < input.size(); ++i) {
    // Goes in lowest byte first, whatever the host's byte order: unit 258 XORs 2 into byte 0 and 1
    // into byte 1.
    input[i] ^= static_cast<std::uint8_t>(bits >> (8 * i));
  }
  if (write_vector != nullptr) {
    CryptoPP::xorbuf(input.data(), write_vector, std::min(input.size(), kWriteVectorSize));
  }
  // Neighbouring units differ in only a few input bits; enciphering spreads that difference over
  // the whole vector.
  forward_->ProcessBlock(input.data(), iv);
}

void TQBXDatabaseCipher::EncryptFrom(std::int64_t unit, const std::uint8_t* write_vector,
                                     std::uint8_t* buffer, std::size_t size) const {
  CryptoPP::SecByteBlock iv(forward_->BlockSize());
  InitialVector(unit, write_vector, iv.data());
  EncipherInMode(*forward_, static_cast<TQBXCryptoMode>(mode_), iv.data(), buffer, size);
}

void TQBXDatabaseCipher::DecryptFrom(std::int64_t unit, const std::uint8_t* write_vector,
                                     std::uint8_t* buffer, std::size_t size) const {
  CryptoPP::SecByteBlock iv(forward_->BlockSize());
  InitialVector(unit, write_vector, iv.data());
  DecipherInMode(*forward_, *inverse_, static_cast<TQBXCryptoMode>(mode_), iv.data(), buffer,
                 size);
}

void TQBXDatabaseCipher::Encrypt(std::int64_t unit, std::uint8_t* buffer, std::size_t size) const {
  // Without a write vector, the same unit number gives the same initial vector at each write.
  if (CheckUsable(10699, 10701)) EncryptFrom(unit, nullptr, buffer, size);
}

void TQBXDatabaseCipher::Decrypt(std::int64_t unit, std::uint8_t* buffer, std::size_t size) const {
  if (CheckUsable(10700, 10702)) DecryptFrom(unit, nullptr, buffer, size);
}

void TQBXDatabaseCipher::EncryptFresh(std::int64_t unit, std::uint8_t* buffer, std::size_t size,
                                      std::uint8_t* write_vector) const {
  // With craNone, write_vector is not filled either. Otherwise the caller has to keep it, because
  // DecryptWith needs it to read the unit back.
  if (!CheckUsable(10699, 10701)) return;
  // Drawn from the system at every write rather than from a generator kept
  // here: a process forked with the file open must not draw what its
  // parent draws.
  FillRandomBytes(write_vector, kWriteVectorSize);
  EncryptFrom(unit, write_vector, buffer, size);
}

void TQBXDatabaseCipher::EncryptWith(std::int64_t unit, std::uint8_t* buffer, std::size_t size,
                                     const std::uint8_t* write_vector) const {
  // Takes the caller's vector instead of drawing one, so the same unit, content and vector give
  // the same bytes as EncryptFresh produced.
  if (CheckUsable(10699, 10701)) EncryptFrom(unit, write_vector, buffer, size);
}

void TQBXDatabaseCipher::DecryptWith(std::int64_t unit, std::uint8_t* buffer, std::size_t size,
                                     const std::uint8_t* write_vector) const {
  // A null write_vector makes this equal to Decrypt.
  if (CheckUsable(10700, 10702)) DecryptFrom(unit, write_vector, buffer, size);
}

}  // namespace qbx
