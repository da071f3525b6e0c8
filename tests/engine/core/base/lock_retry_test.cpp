// Lock retries: how many tries, how many sleeps, and the bounded spin.
#include <gtest/gtest.h>

#include <chrono>

#include "engine/core/base/lock_retry.h"
#include "engine/core/base/runtime_errors.h"

namespace qbx {
namespace {

using Clock = std::chrono::steady_clock;

// The cast drops the fraction, so 99.9 ms reads as 99 and a lower bound checked with this cannot
// pass early.
std::int64_t MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Attempts are numbered from 1. Five refusals at 20 ms must take at least 100 ms; without a sleep
// after the last one, 80 ms could be enough.
TEST(LockRetryTest, ARefusedLockIsTriedRetryCountTimesAndSleepsAfterEachTry) {
  const TQBXLockParams params{.RetryCount = 5, .Delay = 20};
  std::vector<std::int32_t> attempts;
  const auto start = Clock::now();
  EXPECT_FALSE(RetryLockWithAttempt(params, [&](std::int32_t attempt) {
    attempts.push_back(attempt);
    return false;
  }));
  EXPECT_EQ(attempts, (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
  EXPECT_GE(MillisecondsSince(start), 5 * 20) << "the last refusal sleeps too";
}

// The delay is ten seconds, so a single sleep would break the one-second bound.
TEST(LockRetryTest, AGrantEndsTheRetriesWithoutSleeping) {
  const TQBXLockParams params{.RetryCount = 10, .Delay = 10'000};
  int tries = 0;
  const auto start = Clock::now();
  EXPECT_TRUE(RetryLock(params, [&] { return ++tries == 1; }));
  EXPECT_EQ(tries, 1);
  EXPECT_LT(MillisecondsSince(start), 1000);
}

// The callback would grant the lock if it were called, so the false result and the zero count both
// show that it was not.
TEST(LockRetryTest, NoRetriesMeansNoTry) {
  for (std::int32_t count : {0, -3}) {
    int tries = 0;
    EXPECT_FALSE(RetryLock({.RetryCount = count, .Delay = 0}, [&] { return ++tries > 0; }));
    EXPECT_EQ(tries, 0) << count;
  }
}

// The callback grants at once, so the error does not depend on a refusal that leads to a sleep.
TEST(LockRetryTest, ANegativeDelayIsARangeError) {
  EXPECT_THROW(RetryLock({.RetryCount = 1, .Delay = -1}, [] { return true; }), ERangeError);
  EXPECT_EQ(RetryDelay(500, 3, 10), 500);
}

TEST(LockRetryTest, ASpinEndsAtItsLimitOrAtTheFirstSuccess) {
  int tries = 0;
  auto start = Clock::now();
  EXPECT_FALSE(SpinUntil(30, [&] { ++tries; return false; }));
  EXPECT_GE(MillisecondsSince(start), 30);
  EXPECT_GT(tries, 1);

  tries = 0;
  EXPECT_TRUE(SpinUntil(0, [&] { return ++tries == 1; })) << "tries once even with no time";
  start = Clock::now();
  // The counter stands at 1 from the spin before, so success comes on the 99th further try, long
  // before the five seconds are up.
  EXPECT_TRUE(SpinUntil(5000, [&] { return ++tries == 100; }));
  EXPECT_LT(MillisecondsSince(start), 1000);
}

}  // namespace
}  // namespace qbx
