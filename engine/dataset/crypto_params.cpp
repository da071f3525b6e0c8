/*
 * Holds a key, init vector, password and cipher choice, and moves them as a whole through Assign,
 * Export and Import. Replacing the password goes through SetPassword, which overwrites the old
 * text first; the destructor clears the key material as well. Changing the key size discards the
 * password, so a caller that sets both sets the size first.
 */
#include "engine/dataset/crypto_params.h"

#include "engine/core/base/exception.h"

namespace qbx {

void WipePassword(std::string& text) {
  // Writing through volatile keeps the compiler from dropping these stores as dead before the text
  // is emptied.
  volatile char* bytes = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = static_cast<char>(0xFF);
  text.clear();
}

TQBXCryptoParamsEditor::TQBXCryptoParamsEditor(const TQBXCryptoDefaults& defaults)
    : password_(defaults.Password) {}

TQBXCryptoParamsEditor::~TQBXCryptoParamsEditor() {
  volatile std::uint8_t* key = key_.data();
  for (std::size_t i = 0; i < key_.size(); ++i) key[i] = 0;
  volatile std::uint8_t* vector = init_vector_.data();
  for (std::size_t i = 0; i < init_vector_.size(); ++i) vector[i] = 0;
  key_size_ = 0;
  WipePassword(password_);
}

void TQBXCryptoParamsEditor::Assign(const host::TPersistent& source) {
  const auto* other = dynamic_cast<const TQBXCryptoParamsEditor*>(&source);
  if (other == nullptr || other == this) return;
  key_ = other->key_;
  // Set directly: SetKeySize would also wipe the password, which SetPassword below replaces
  // anyway.
  key_size_ = other->key_size_;
  init_vector_ = other->init_vector_;
  SetPassword(other->password_);
  algorithm_ = other->algorithm_;
  mode_ = other->mode_;
  use_init_vector_ = other->use_init_vector_;
}

void TQBXCryptoParamsEditor::SetKeySize(std::int32_t size) {
  if (size < 0 || size > kMaxKeySize) {
    throw EQBXException::CreateFmt(
        10720, "Error setting Key, invalid KeySize = %d. KeySize should be >= 0 and < %d",
        {size, kMaxKeySize});
  }
  key_size_ = static_cast<std::int16_t>(size);
  WipePassword(password_);
}

void TQBXCryptoParamsEditor::SetPassword(const std::string& password) {
  // Handing back the reference from Password() would otherwise wipe the text before it is copied.
  if (&password == &password_) return;
  WipePassword(password_);
  password_ = password;
}

TQBXCryptoInfo TQBXCryptoParamsEditor::Export() const {
  TQBXCryptoInfo info;
  info.Key = key_;
  info.KeySize = static_cast<std::uint16_t>(key_size_);
  info.InitVector = init_vector_;
  info.Password = password_;
  info.Algorithm = algorithm_;
  info.Mode = mode_;
  info.UseInitVector = use_init_vector_ ? 1 : 0;
  return info;
}

void TQBXCryptoParamsEditor::Import(const TQBXCryptoInfo& info) {
  key_ = info.Key;
  key_size_ = static_cast<std::int16_t>(info.KeySize);
  init_vector_ = info.InitVector;
  SetPassword(info.Password);
  // An unknown number skips only this property: with algorithm 13 and mode 1, the old algorithm
  // stays and the mode becomes 1.
  if (info.Algorithm <= kLastCryptoAlgorithm) {
    algorithm_ = static_cast<TQBXCryptoAlgorithm>(info.Algorithm);
  }
  if (info.Mode <= kLastCryptoMode) mode_ = static_cast<TQBXCryptoMode>(info.Mode);
  use_init_vector_ = info.UseInitVector != 0;
}

}  // namespace qbx
