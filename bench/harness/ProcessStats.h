#pragma once
// What a running process costs, read from /proc: CPU time of all its
// threads (nanosecond scheduler accounting), voluntary context switches
// (each one a sleep the process woke up from) and peak resident memory.

#include <sys/types.h>

#include <cstdint>
#include <map>

namespace tilvero::bench {

struct ThreadCost {
  uint64_t cpuNs = 0;
  uint64_t wakeups = 0;
};

class CostSnapshot {
 public:
  static CostSnapshot Of(pid_t pid);
  // What the threads present in both snapshots spent in between.
  ThreadCost Since(const CostSnapshot& earlier) const;

 private:
  std::map<long, ThreadCost> threads_;
};

// VmHWM, in KiB; 0 when unreadable.
uint64_t PeakResidentKiB(pid_t pid);

}  // namespace tilvero::bench
