// The process's peak resident memory over a stretch of a test: the heap
// hands back what was freed before (so that the test's own earlier work is
// not counted) and the kernel's high-water mark is reset when the stretch
// starts (clear_refs), read from /proc/self/status at its end. Where the
// reset is refused the mark is the process's whole life so far, from
// getrusage: an upper bound all the same.
#pragma once
#include <sys/resource.h>

#include <cstddef>
#include <fstream>
#include <string>

#include "shim/heap.h"

namespace kelv::test {

// Builds with AddressSanitizer keep freed memory in quarantine and shadow
// every byte: their figures say nothing of the program's.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kMemoryFiguresMeaningful = false;
#else
inline constexpr bool kMemoryFiguresMeaningful = true;
#endif

class PeakMemory {
 public:
  PeakMemory() { restart(); }

  void restart() {
    shim::release_free_heap();
    std::ofstream refs("/proc/self/clear_refs");
    refs << "5";
    refs.flush();
    reset_ = refs.good();
  }

  // The peak in MiB since the last restart.
  std::size_t mib() const {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (reset_ && std::getline(status, line)) {
      if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6)) / 1024;
    }
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<std::size_t>(u.ru_maxrss) / 1024;
  }

 private:
  bool reset_ = false;
};

}  // namespace kelv::test
