/*
 * Copies network settings between editor objects and limits the packet size to its range. The
 * client class builds on the base: its Assign lets the base copy the shared values and then adds
 * its own. A source of an unsuitable type changes nothing.
 */
#include "engine/dataset/network_settings.h"

namespace qbx {

void TQBXNetworkSettingsEditor::Assign(const host::TPersistent& source) {
  const auto* other = dynamic_cast<const TQBXNetworkSettingsEditor*>(&source);
  if (other == nullptr) return;
  packet_size_ = other->packet_size_;
  MaxThreadCount = other->MaxThreadCount;
  ConnectionParamsTunning = other->ConnectionParamsTunning;
  TestPacketCount = other->TestPacketCount;
  DisconnectRetryCount = other->DisconnectRetryCount;
  DisconnectDelay = other->DisconnectDelay;
}

void TQBXNetworkSettingsEditor::SetPacketSize(std::int32_t size) {
  // Both limits are themselves accepted; any other size outside them leaves the current one in
  // place.
  if (size >= kMinPacketSize && size <= kMaxPacketSize) packet_size_ = size;
}

void TQBXClientNetworkSettingsEditor::Assign(const host::TPersistent& source) {
  const auto* other = dynamic_cast<const TQBXClientNetworkSettingsEditor*>(&source);
  // This has to come before the base call: a plain TQBXNetworkSettingsEditor would pass the base's
  // own test, and only the shared half would be copied.
  if (other == nullptr) return;
  TQBXNetworkSettingsEditor::Assign(source);
  ConnectRetryCount = other->ConnectRetryCount;
  ConnectDelay = other->ConnectDelay;
  StartReceiveTimeOut = other->StartReceiveTimeOut;
  ReceiveTimeOut = other->ReceiveTimeOut;
  ReceiveSleep = other->ReceiveSleep;
  MinSendTimeOut = other->MinSendTimeOut;
  SendTimeOut = other->SendTimeOut;
  WaitForSendSleep = other->WaitForSendSleep;
  ResendDelay = other->ResendDelay;
  RequestDelay = other->RequestDelay;
  WaitForTimeOut = other->WaitForTimeOut;
  ThreadsTerminateDelay = other->ThreadsTerminateDelay;
}

}  // namespace qbx
