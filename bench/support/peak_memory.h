// How far a piece of work raises the process's resident memory at its peak:
// the kernel's high-water mark of the resident set (VmHWM) is reset just
// before the work (by writing 5 to /proc/self/clear_refs) and read after
// it, less the resident set at the start. The heap's free memory is handed
// back to the system first (malloc_trim), or work that reuses what earlier
// work freed would show no growth. Linux and glibc only; answers -1 where
// the mark cannot be reset, so that a stale process-wide peak is never shown.
#pragma once

#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace tvn::bench {

// The value in kB of a "Name:   1234 kB" line of /proc/self/status; -1 when absent.
inline long ProcStatusKilobytes(const char* name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t length = std::strlen(name);
  while (std::getline(status, line)) {
    if (line.compare(0, length, name) == 0 && line.size() > length && line[length] == ':') {
      return std::stol(line.substr(length + 1));
    }
  }
  return -1;
}

class PeakMemory {
 public:
  // Resets the high-water mark; the work starts after this.
  PeakMemory() {
    malloc_trim(0);
    std::FILE* clear = std::fopen("/proc/self/clear_refs", "w");
    reset_ = clear != nullptr && std::fputs("5", clear) >= 0;
    if (clear != nullptr) reset_ = std::fclose(clear) == 0 && reset_;
    start_kb_ = ProcStatusKilobytes("VmRSS");
  }
  // Megabytes the resident set rose above its start at its highest since
  // construction; -1 when that cannot be known.
  double GrowthMegabytes() const {
    const long peak_kb = ProcStatusKilobytes("VmHWM");
    if (!reset_ || peak_kb < 0 || start_kb_ < 0) return -1;
    return static_cast<double>(peak_kb - start_kb_) / 1024.0;
  }

 private:
  bool reset_ = false;
  long start_kb_ = -1;
};

}  // namespace tvn::bench
