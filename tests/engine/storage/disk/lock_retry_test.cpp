// The lock retry routine: how many tries, how many sleeps, which attempt.
#include "engine/storage/disk/lock_retry.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/base/runtime_errors.h"

namespace qbx {
namespace {

// Runs the retry routine with lambdas in place of a real lock and a real sleep, so attempt numbers
// and delays are recorded and no time passes.
TEST(LockRetry, TriesUntilGrantedAndSleepsAfterEveryRefusal) {
  struct Case {
    std::int32_t retry_count;
    std::int32_t granted_at;  // attempt that succeeds; 0 = never
    bool result;
    int tries;
    int sleeps;
  };
  // With {10, 4}, attempts 1 to 3 are refused and slept after, and attempt 4 is granted without a
  // sleep: four tries, three sleeps. With {10, 0}, the last refusal is slept after too.
  for (const Case& c : {Case{10, 1, true, 1, 0}, Case{10, 4, true, 4, 3}, Case{10, 0, false, 10, 10},
                        Case{3, 3, true, 3, 2}, Case{0, 1, false, 0, 0}, Case{-2, 1, false, 0, 0}}) {
    std::vector<std::int32_t> attempts;
    std::vector<std::int32_t> sleeps;
    const bool result = RetryLockWithAttempt(
        TQBXLockParams{c.retry_count, 25},
        [&](std::int32_t attempt) {
          attempts.push_back(attempt);
          return attempt == c.granted_at;
        },
        [&](std::int32_t ms) { sleeps.push_back(ms); });
    EXPECT_EQ(result, c.result) << c.retry_count << "/" << c.granted_at;
    ASSERT_EQ(static_cast<int>(attempts.size()), c.tries);
    for (int i = 0; i < c.tries; ++i) EXPECT_EQ(attempts[i], i + 1);
    EXPECT_EQ(sleeps, std::vector<std::int32_t>(c.sleeps, 25));
  }
}

TEST(LockRetry, ANegativeDelayIsARangeError) {
  // The lock would be granted at once, so the delay is rejected even where no sleep is needed.
  EXPECT_THROW(RetryLock(TQBXLockParams{1, -1}, [] { return true; }, [](std::int32_t) {}),
               ERangeError);
}

}  // namespace
}  // namespace qbx
