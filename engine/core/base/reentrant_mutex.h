// A re-entrant mutex for a critical section entered very often, and mostly
// again by the thread already inside it (the page cache's, at every page
// taken and handed back along a B-tree path): a nested take and its
// give-back cost a few inline instructions. The outermost take and the last
// give-back go to the std::recursive_mutex underneath, which does the
// waiting between threads.
//
// Thread safety. Invariants:
//   1. owner_ names the holding thread (its ThreadMark) from just after the
//      outermost take of mutex_ to just before its give-back; only the
//      holder writes it, so a thread finds its own mark there only while it
//      holds mutex_;
//   2. depth_ counts the holder's takes and is touched by the holder alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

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
    mutex_.lock();
    owner_.store(me, std::memory_order_relaxed);
    depth_ = 1;
  }
  // Gives back one take. REQUIRES: the calling thread holds the mutex.
  void unlock() {
    if (--depth_ > 0) return;
    owner_.store(nullptr, std::memory_order_relaxed);
    mutex_.unlock();
  }

 private:
  // An address no other live thread shares.
  static const void* ThreadMark() {
    static thread_local const char mark = 0;
    return &mark;
  }

  std::recursive_mutex mutex_;               // held by the outermost take
  std::atomic<const void*> owner_{nullptr};  // ThreadMark of the holder; null when free
  std::int32_t depth_ = 0;                   // the holder's takes not yet given back
};

}  // namespace qbx
