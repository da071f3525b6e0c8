// Lock retry routines.
#include "engine/core/base/lock_retry.h"

#include <chrono>
#include <thread>

#include "engine/core/base/runtime_errors.h"

namespace qbx {

std::int32_t RetryDelay(std::int32_t delay, std::int32_t /*attempt*/, std::int32_t /*retry_count*/) {
  return delay;
}

bool RetryLockWithAttempt(const TQBXLockParams& params,
                          const std::function<bool(std::int32_t attempt)>& try_lock) {
  if (params.Delay < 0) throw ERangeError();
  for (std::int32_t attempt = 1; attempt <= params.RetryCount; ++attempt) {
    if (try_lock(attempt)) return true;
    SleepMilliseconds(RetryDelay(params.Delay, attempt, params.RetryCount));
  }
  return false;
}

bool RetryLock(const TQBXLockParams& params, const std::function<bool()>& try_lock) {
  return RetryLockWithAttempt(params, [&](std::int32_t) { return try_lock(); });
}

bool SpinUntil(std::int32_t limit_ms, const std::function<bool()>& try_once) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  for (;;) {
    if (try_once()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // A spin, not a sleep: the holder releases within microseconds as a
    // rule; yielding only keeps the spin from starving it of the core.
    std::this_thread::yield();
  }
}

void SleepMilliseconds(std::int32_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace qbx
