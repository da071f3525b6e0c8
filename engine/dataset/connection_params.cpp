/*
 * Builds and copies the connection and backup setting groups, each of which keeps its own nested
 * editors for life: Assign copies values into them and never swaps the pointers, so references
 * obtained from CryptoParams or NetworkSettings stay valid.
 */
#include "engine/dataset/connection_params.h"

namespace qbx {

TQBXConnectionParamsEditor::TQBXConnectionParamsEditor(const TQBXCryptoDefaults& crypto_defaults)
    : crypto_params_(std::make_unique<TQBXCryptoParamsEditor>(crypto_defaults)),
      network_settings_(std::make_unique<TQBXClientNetworkSettingsEditor>()) {}

void TQBXConnectionParamsEditor::Assign(const host::TPersistent& source) {
  const auto* other = dynamic_cast<const TQBXConnectionParamsEditor*>(&source);
  // The cast gives null for a source of another type, so the call then leaves this group
  // untouched.
  if (other == nullptr || other == this) return;
  RemoteHost = other->RemoteHost;
  RemotePort = other->RemotePort;
  LocalPort = other->LocalPort;
  DatabaseName = other->DatabaseName;
  CompressionAlgorithm = other->CompressionAlgorithm;
  CompressionMode = other->CompressionMode;
  ServerID = other->ServerID;
  crypto_params_->Assign(*other->crypto_params_);
  network_settings_->Assign(*other->network_settings_);
}

TQBXBackupParamsEditor::TQBXBackupParamsEditor(const TQBXCryptoDefaults& crypto_defaults)
    : crypto_params_(std::make_unique<TQBXCryptoParamsEditor>(crypto_defaults)) {}

void TQBXBackupParamsEditor::Assign(const host::TPersistent& source) {
  const auto* other = dynamic_cast<const TQBXBackupParamsEditor*>(&source);
  // A connection group is a different type and is ignored here too, although both hold crypto
  // parameters.
  if (other == nullptr || other == this) return;
  CompressionAlgorithm = other->CompressionAlgorithm;
  CompressionMode = other->CompressionMode;
  Description = other->Description;
  BlockSize = other->BlockSize;
  crypto_params_->Assign(*other->crypto_params_);
}

}  // namespace qbx
