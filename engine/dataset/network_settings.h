// The settings of a connection to a database server: packet size and thread
// count on both sides, time-outs and retries on the client side. No road of
// this system connects to a server, so they are only held and copied.
#pragma once

#include <cstdint>

#include "dataset_base/persistent.h"

namespace qbx {

class TQBXNetworkSettingsEditor : public host::TPersistent {
 public:
  static constexpr std::int32_t kMinPacketSize = 128;
  static constexpr std::int32_t kMaxPacketSize = 65507;

  TQBXNetworkSettingsEditor() = default;

  // Copies every member from another network-settings group; nothing otherwise.
  void Assign(const host::TPersistent& source) override;

  std::int32_t PacketSize() const { return packet_size_; }
  // Takes 128 .. 65507 and ignores other values.
  void SetPacketSize(std::int32_t size);

  std::int32_t MaxThreadCount = 100;
  bool ConnectionParamsTunning = false;
  std::int32_t TestPacketCount = 8;
  std::int32_t DisconnectRetryCount = 12;
  std::int32_t DisconnectDelay = 300;

 private:
  std::int32_t packet_size_ = 8192;
};

class TQBXClientNetworkSettingsEditor : public TQBXNetworkSettingsEditor {
 public:
  TQBXClientNetworkSettingsEditor() = default;

  // The network settings first, then the client's own when source is a
  // client group.
  void Assign(const host::TPersistent& source) override;

  std::int32_t ConnectRetryCount = 20;
  std::int32_t ConnectDelay = 500;
  std::int32_t StartReceiveTimeOut = 60000;
  std::int32_t ReceiveTimeOut = 600000;
  std::int32_t ReceiveSleep = 1;
  std::int32_t MinSendTimeOut = 10000;
  std::int32_t SendTimeOut = 180000;
  std::int32_t WaitForSendSleep = 0;
  std::int32_t ResendDelay = 300;
  std::int32_t RequestDelay = 300;
  std::int32_t WaitForTimeOut = 120000;
  std::int32_t ThreadsTerminateDelay = 30000;
};

}  // namespace qbx
