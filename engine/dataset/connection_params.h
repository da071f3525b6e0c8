// The settings of a database reached through a server, and the backup
// settings. Nothing on the local road reads them: they are held and copied.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/dataset/crypto_params.h"
#include "engine/dataset/network_settings.h"
#include "engine/storage/codecs/block_codec.h"
#include "dataset_base/persistent.h"

namespace qbx {

class TQBXConnectionParamsEditor : public host::TPersistent {
 public:
  explicit TQBXConnectionParamsEditor(const TQBXCryptoDefaults& crypto_defaults = {});

  // Copies every member, and the owned groups from the source's, when source
  // is a connection group; nothing otherwise.
  void Assign(const host::TPersistent& source) override;

  TQBXCryptoParamsEditor& CryptoParams() { return *crypto_params_; }
  const TQBXCryptoParamsEditor& CryptoParams() const { return *crypto_params_; }
  TQBXClientNetworkSettingsEditor& NetworkSettings() { return *network_settings_; }
  const TQBXClientNetworkSettingsEditor& NetworkSettings() const { return *network_settings_; }

  std::string RemoteHost = "127.0.0.1";
  std::int32_t RemotePort = 12007;
  std::int32_t LocalPort = 12008;
  std::string DatabaseName = "DBDemos";
  TCompressionAlgorithm CompressionAlgorithm = caNone;
  std::uint8_t CompressionMode = 1;
  std::int32_t ServerID = 0;

 private:
  std::unique_ptr<TQBXCryptoParamsEditor> crypto_params_;
  std::unique_ptr<TQBXClientNetworkSettingsEditor> network_settings_;
};

class TQBXBackupParamsEditor : public host::TPersistent {
 public:
  explicit TQBXBackupParamsEditor(const TQBXCryptoDefaults& crypto_defaults = {});

  // Copies the members and the crypto parameters of another backup group.
  void Assign(const host::TPersistent& source) override;

  TQBXCryptoParamsEditor& CryptoParams() { return *crypto_params_; }
  const TQBXCryptoParamsEditor& CryptoParams() const { return *crypto_params_; }

  TCompressionAlgorithm CompressionAlgorithm = caNone;
  std::uint8_t CompressionMode = 1;
  std::string Description;
  std::int32_t BlockSize = 102400;

 private:
  std::unique_ptr<TQBXCryptoParamsEditor> crypto_params_;
};

}  // namespace qbx
