// The lock parameters of a database component: how often a refused lock is
// tried again and how long to wait between the attempts.
#pragma once

#include <cstdint>

// TQBXLockParams, the (RetryCount, Delay) pair a session carries: the one
// the disk engine's lock retries read.
#include "engine/storage/disk/lock_retry.h"
#include "dataset_base/persistent.h"

namespace qbx {

class TQBXLockParamsEditor : public host::TPersistent {
 public:
  TQBXLockParamsEditor() = default;

  // Copies the values of another lock-parameter group; nothing otherwise.
  void Assign(const host::TPersistent& source) override;

  std::int32_t Delay() const { return values_.Delay; }
  // Takes values >= 0; a negative value is ignored.
  void SetDelay(std::int32_t delay);
  std::int32_t RetryCount() const { return values_.RetryCount; }
  // Takes values > 0; zero or a negative value is ignored.
  void SetRetryCount(std::int32_t count);

  // The (RetryCount, Delay) pair a session takes.
  TQBXLockParams Export() const { return values_; }

 private:
  TQBXLockParams values_;
};

}  // namespace qbx
