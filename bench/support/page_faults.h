// How many page faults a piece of work takes: first touches of memory the
// process never wrote, or handed back to the system since, cost a fault
// each, and on a virtual machine a fault can cost as much as tens of
// microseconds of work. Counts the process's minor faults (getrusage).
#pragma once

#include <sys/resource.h>

namespace tvn::bench {

class PageFaults {
 public:
  // Starts counting; the work starts after this.
  PageFaults() : start_(MinorFaults()) {}
  // Faults the process took since construction.
  long Taken() const { return MinorFaults() - start_; }

 private:
  static long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
  }

  long start_;
};

}  // namespace tvn::bench
