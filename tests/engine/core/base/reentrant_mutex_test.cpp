// The re-entrant mutex: its holder takes it again at will, another thread
// waits until every take is given back, and threads taking it in turn never
// overlap (run under ThreadSanitizer too: a lost hand-over shows as a race).
#include "engine/core/base/reentrant_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace qbx {
namespace {

// Long enough for a thread that could take the mutex to have taken it.
constexpr auto kSettle = std::chrono::milliseconds(50);

TEST(ReentrantMutexTest, AnotherThreadWaitsUntilEveryTakeIsGivenBack) {
  ReentrantMutex mutex;
  std::atomic<bool> taken{false};
  mutex.lock();
  mutex.lock();
  std::thread other([&] {
    std::lock_guard<ReentrantMutex> guard(mutex);
    taken = true;
  });
  std::this_thread::sleep_for(kSettle);
  EXPECT_FALSE(taken);
  mutex.unlock();
  std::this_thread::sleep_for(kSettle);
  EXPECT_FALSE(taken) << "held once more, the mutex was handed over";
  mutex.unlock();
  other.join();
  EXPECT_TRUE(taken);
}

TEST(ReentrantMutexTest, ThreadsTakingItInTurnNeverOverlap) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  ReentrantMutex mutex;
  int inside = 0;        // guarded by mutex
  long long rounds = 0;  // guarded by mutex
  std::atomic<int> overlaps{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        std::lock_guard<ReentrantMutex> outer(mutex);
        if (++inside != 1) ++overlaps;
        {
          // Taken again inside, as the page cache's store operations do.
          std::lock_guard<ReentrantMutex> inner(mutex);
          ++rounds;
        }
        --inside;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(overlaps, 0);
  EXPECT_EQ(rounds, static_cast<long long>(kThreads) * kRounds);
}

}  // namespace
}  // namespace qbx
