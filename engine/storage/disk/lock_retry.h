// The lock parameters and the retry routines every byte lock of the disk
// engine that may wait goes through: RetryCount tries, with a sleep of Delay
// milliseconds after every failed one, the last included.
//
// The sleep is a parameter so tests can count or skip the waits.
#pragma once

#include <cstdint>
#include <functional>

namespace qbx {

struct TQBXLockParams {
  std::int32_t RetryCount = 10;  // tries per lock
  std::int32_t Delay = 500;      // ms of sleep after each failed try
};

using TQBXSleepFunction = std::function<void(std::int32_t milliseconds)>;

// Sleeps the calling thread.
void SleepMilliseconds(std::int32_t milliseconds);

// The sleep after a failed attempt: Delay.
std::int32_t RetryDelay(std::int32_t delay, std::int32_t attempt, std::int32_t retry_count);

// True as soon as try_lock answers true; false after RetryCount failures, or
// at once when RetryCount <= 0. A negative Delay raises ERangeError.
bool RetryLock(const TQBXLockParams& params, const std::function<bool()>& try_lock,
               const TQBXSleepFunction& sleep = SleepMilliseconds);
// The same; try_lock receives the attempt number, 1 to RetryCount.
bool RetryLockWithAttempt(const TQBXLockParams& params,
                          const std::function<bool(std::int32_t attempt)>& try_lock,
                          const TQBXSleepFunction& sleep = SleepMilliseconds);

}  // namespace qbx
