// Peak memory from the kernel's own accounting: /proc/self/status gives the
// resident size and its high-water mark, and writing "5" to clear_refs sets
// the mark back to the resident size, so a measurement sees only its own peak.
#include <malloc.h>

#include <fstream>
#include <string>

#include "bench/bench.h"

namespace hr::bench {

namespace {

int64_t StatusKilobytes(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(status, line))
    if (line.starts_with(prefix)) return std::stoll(line.substr(prefix.size())) * 1024;
  return 0;
}

}  // namespace

int64_t ResidentBytes() { return StatusKilobytes("VmRSS"); }
int64_t PeakResidentBytes() { return StatusKilobytes("VmHWM"); }

void ResetPeakResident() {
  // What earlier measurements freed goes back to the system first, so it is
  // not counted as held before the next one.
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

Measured MeasureOnce(const std::function<void()>& fn) {
  ResetPeakResident();
  const int64_t before = ResidentBytes();
  Measured m;
  m.seconds = TimeOnce(fn);
  m.peak_added = std::max<int64_t>(0, PeakResidentBytes() - before);
  return m;
}

}  // namespace hr::bench
