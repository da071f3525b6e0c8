// Sliced work timed as the scheduler runs it: slices of the hourly job's
// 50 ms share of a tick, a moment apart, until the work is done.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/time_slice.h"

namespace tvn::bench {

// The hourly job's share of a tick.
inline constexpr std::chrono::milliseconds kSliceTime{50};
// The event loop's turn between two slices (shortened: a tick comes each second).
inline constexpr std::chrono::milliseconds kBetweenSlices{5};

struct SliceTimes {
  double longest_ms = 0;  // the longest slice
  int slices = 0;
};

// Runs slice with a kSliceTime budget until it answers kDone (true) or
// kFailed (false), adding each slice's time to *times.
inline bool RunSlices(const std::function<platform::SliceProgress(const platform::OutOfTime&)>& slice,
                      SliceTimes* times) {
  using Clock = std::chrono::steady_clock;
  platform::SliceProgress progress = platform::SliceProgress::kMore;
  while (progress == platform::SliceProgress::kMore) {
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + kSliceTime;
    progress = slice([deadline](Clock::duration next) { return Clock::now() + next >= deadline; });
    times->longest_ms =
        std::max(times->longest_ms, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    ++times->slices;
    if (progress == platform::SliceProgress::kMore) std::this_thread::sleep_for(kBetweenSlices);
  }
  return progress == platform::SliceProgress::kDone;
}

}  // namespace tvn::bench
