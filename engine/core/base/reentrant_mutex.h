// A re-entrant mutex for a critical section entered very often for a short
// while (the page cache's, at every page taken and handed back): taking it
// while free, or again on the thread that holds it, and giving it back cost
// a few inline instructions, where std::recursive_mutex calls into the
// thread library each time. A thread that finds it held by another sleeps
// (std::atomic::wait, a futex) until the holder gives it back.
//
// Thread safety. Invariants:
//   1. state_ is kFree exactly when no thread holds the mutex; it changes
//      only by atomic read-modify-write, taking it with acquire and giving
//      it back with release order, so each holder sees what the last did;
//   2. owner_ names the holding thread (its ThreadMark) from just after the
//      take to just before the last give-back; only the holder writes it,
//      so a thread reads its own mark there only while it holds the mutex;
//   3. depth_ counts the holder's takes and is touched by the holder alone.
#pragma once

#include <atomic>
#include <cstdint>

namespace qbx {

class ReentrantMutex {
 public:
  ReentrantMutex() = default;
  ReentrantMutex(const ReentrantMutex&) = delete;
  ReentrantMutex& operator=(const ReentrantMutex&) = delete;

  // Takes the mutex, waiting while another thread holds it.
  void lock() {
    const void* me = ThreadMark();
    if (owner_.load(std::memory_order_relaxed) == me) {
      ++depth_;
      return;
    }
    std::uint32_t expected = kFree;
    if (!state_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire,
                                        std::memory_order_relaxed)) {
      WaitForHolder();
    }
    owner_.store(me, std::memory_order_relaxed);
    depth_ = 1;
  }
  // Gives back one take. REQUIRES: the calling thread holds the mutex.
  void unlock() {
    if (--depth_ > 0) return;
    owner_.store(nullptr, std::memory_order_relaxed);
    if (state_.exchange(kFree, std::memory_order_release) == kHeldWithWaiters) state_.notify_one();
  }

 private:
  static constexpr std::uint32_t kFree = 0;
  static constexpr std::uint32_t kHeld = 1;
  static constexpr std::uint32_t kHeldWithWaiters = 2;  // give-back must wake a sleeper

  // An address no other live thread shares.
  static const void* ThreadMark() {
    static thread_local const char mark = 0;
    return &mark;
  }
  // Sleeps until the mutex is free and takes it, marked as waited for: a
  // sleeper other than this one may remain, and the give-back wakes it.
  void WaitForHolder() {
    while (state_.exchange(kHeldWithWaiters, std::memory_order_acquire) != kFree) {
      state_.wait(kHeldWithWaiters, std::memory_order_relaxed);
    }
  }

  std::atomic<std::uint32_t> state_{kFree};    // kFree, kHeld or kHeldWithWaiters
  std::atomic<const void*> owner_{nullptr};    // ThreadMark of the holder; null when free
  std::int32_t depth_ = 0;                     // the holder's takes not yet given back
};

}  // namespace qbx
