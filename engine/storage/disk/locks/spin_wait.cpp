// Bounded busy waits.
#include "engine/storage/disk/locks/spin_wait.h"

#include <chrono>
#include <thread>

namespace qbx {

bool SpinUntil(std::int32_t limit_ms, const std::function<bool()>& try_once) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  for (;;) {
    if (try_once()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // A spin, not a sleep: the holder lets go within microseconds as a rule;
    // yielding only keeps the spin from starving it of the core.
    std::this_thread::yield();
  }
}

}  // namespace qbx
