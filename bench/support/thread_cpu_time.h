// The CPU time of the calling thread: on a machine shared with other work,
// time spent waiting for a core would blur the comparisons far more than it
// does the work measured.
#pragma once

#include <ctime>

namespace tvn::bench {

inline double ThreadCpuMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace tvn::bench
