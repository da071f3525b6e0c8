// The encryption settings of a database component, exchanged as a whole with
// the TQBXCryptoInfo a session carries. Passwords are overwritten before
// they are dropped, so no old password lingers in freed memory.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "dataset_base/persistent.h"
#include "engine/core/cursor/crypto_info.h"
#include "engine/storage/disk/crypto/crypto_algorithm.h"

namespace qbx {

// The component's names of the cipher modes (same numbers as TQBXCryptoMode).
inline constexpr TQBXCryptoMode acmCTS = qcmCTS;
inline constexpr TQBXCryptoMode acmCBC = qcmCBC;
inline constexpr TQBXCryptoMode acmCFB = qcmCFB;
inline constexpr TQBXCryptoMode acmOFB = qcmOFB;

// Settings a new crypto-parameter group starts from. The password is a
// setting rather than a constant of the class so that a build or a test can
// choose its own; the default keeps files made so far readable.
struct TQBXCryptoDefaults {
  std::string Password = "QbzKeyTrunk";
};

// Overwrites every character of text with 0xFF, then empties it.
void WipePassword(std::string& text);

class TQBXCryptoParamsEditor : public host::TPersistent {
 public:
  static constexpr std::int32_t kMaxKeySize = 56;

  explicit TQBXCryptoParamsEditor(const TQBXCryptoDefaults& defaults = {});
  // Zero-fills the key, the key size and the init vector; wipes the password.
  ~TQBXCryptoParamsEditor() override;

  // Copies every member from another crypto-parameter group; nothing otherwise.
  void Assign(const host::TPersistent& source) override;

  std::int32_t KeySize() const { return key_size_; }
  // Stores the size and wipes the password. Raises 10720 when size is below
  // 0 or above 56, changing nothing.
  void SetKeySize(std::int32_t size);
  const std::string& Password() const { return password_; }
  // Wipes the old password before taking the new one.
  void SetPassword(const std::string& password);
  TQBXCryptoAlgorithm CryptoAlgorithm() const { return algorithm_; }
  void SetCryptoAlgorithm(TQBXCryptoAlgorithm algorithm) { algorithm_ = algorithm; }
  TQBXCryptoMode CryptoMode() const { return mode_; }
  void SetCryptoMode(TQBXCryptoMode mode) { mode_ = mode; }
  bool UseInitVector() const { return use_init_vector_; }
  void SetUseInitVector(bool use) { use_init_vector_ = use; }

  // Every member, algorithm and mode as their numbers.
  TQBXCryptoInfo Export() const;
  // Every member; an algorithm above 12 or a mode above 3 leaves that
  // property as it was.
  void Import(const TQBXCryptoInfo& info);

 private:
  std::array<std::uint8_t, 56> key_{};          // exchanged with TQBXCryptoInfo only
  std::int16_t key_size_ = kMaxKeySize;
  std::array<std::uint8_t, 32> init_vector_{};  // exchanged with TQBXCryptoInfo only
  std::string password_;
  TQBXCryptoAlgorithm algorithm_ = craNone;
  TQBXCryptoMode mode_ = acmCTS;
  bool use_init_vector_ = false;
};

}  // namespace qbx
