// Lock retry routines.
#include "engine/storage/disk/lock_retry.h"

#include <chrono>
#include <thread>

#include "engine/core/base/runtime_errors.h"

namespace qbx {

void SleepMilliseconds(std::int32_t milliseconds) {
  // Zero or a negative value returns at once, without giving up the time slice.
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::int32_t RetryDelay(std::int32_t delay, std::int32_t /*attempt*/, std::int32_t /*retry_count*/) {
  return delay;
}

bool RetryLockWithAttempt(const TQBXLockParams& params,
                          const std::function<bool(std::int32_t attempt)>& try_lock,
                          const TQBXSleepFunction& sleep) {
  // Checked before the loop, so a negative Delay throws even when RetryCount is 0 and nothing
  // would be tried.
  if (params.Delay < 0) throw ERangeError();
  for (std::int32_t attempt = 1; attempt <= params.RetryCount; ++attempt) {
    if (try_lock(attempt)) return true;
    // Runs after the last failure too: with 10 tries and a Delay of 500, false comes after 5000 ms
    // of requested sleep.
    sleep(RetryDelay(params.Delay, attempt, params.RetryCount));
  }
  return false;
}

bool RetryLock(const TQBXLockParams& params, const std::function<bool()>& try_lock,
               const TQBXSleepFunction& sleep) {
  return RetryLockWithAttempt(
      params, [&](std::int32_t) { return try_lock(); }, sleep);
}

}  // namespace qbx
