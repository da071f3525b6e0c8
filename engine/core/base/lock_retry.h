// The lock parameters and the retry routines that every engine lock which
// may wait goes through: a lock is tried up to RetryCount times, with a sleep
// of Delay milliseconds after each refused try (the last one included), and
// the few waits inside one try are busy spins bounded in milliseconds.
#pragma once

#include <cstdint>
#include <functional>

namespace qbx {

struct TQBXLockParams {
  std::int32_t RetryCount = 10;  // tries per lock
  std::int32_t Delay = 500;      // ms slept after each refused try
  // Bounds of the spins inside one try on a table's locks file: waiting for
  // the file lock, and re-testing a conflict on the last try. Tests shorten them.
  std::int32_t FileLockSpinMs = 2500;
  std::int32_t ConflictSpinMs = 2000;
};

// The sleep after a refused try: Delay whatever the attempt.
std::int32_t RetryDelay(std::int32_t delay, std::int32_t attempt, std::int32_t retry_count);

// Tries until try_lock answers true; false after RetryCount refusals (at once
// when RetryCount <= 0). A negative Delay raises ERangeError.
bool RetryLock(const TQBXLockParams& params, const std::function<bool()>& try_lock);
// The same; try_lock receives the attempt number, 1 to RetryCount.
bool RetryLockWithAttempt(const TQBXLockParams& params,
                          const std::function<bool(std::int32_t attempt)>& try_lock);

// Calls try_once without sleeping until it answers true or limit_ms have
// passed since the call began; answers its last answer. Tries at least once.
bool SpinUntil(std::int32_t limit_ms, const std::function<bool()>& try_once);

// Sleeps ms milliseconds (nothing for ms <= 0).
void SleepMilliseconds(std::int32_t ms);

}  // namespace qbx
