/*
 * Reads per-thread counters from /proc into a snapshot; subtracting an earlier snapshot from a
 * later one gives the cost of the time between.
 */
#include "ProcessStats.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tilvero::bench {

namespace {

uint64_t StatusField(const std::filesystem::path& status, const std::string& name) {
  std::ifstream in(status);
  std::string line;
  while (std::getline(in, line)) {
    // Matching from the line's start through the colon keeps "nonvoluntary_ctxt_switches" out;
    // stoull skips the leading blanks and stops before a unit such as kB.
    if (line.rfind(name + ":", 0) == 0) return std::stoull(line.substr(name.size() + 1));
  }
  return 0;
}

}  // namespace

CostSnapshot CostSnapshot::Of(pid_t pid) {
  CostSnapshot snapshot;
  std::error_code error;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    ThreadCost cost;
    std::ifstream schedstat(task.path() / "schedstat");
    // A thread may end while the directory is being walked; it is then left out.
    if (!(schedstat >> cost.cpuNs)) continue;
    cost.wakeups = StatusField(task.path() / "status", "voluntary_ctxt_switches");
    snapshot.threads_[std::stol(task.path().filename().string())] = cost;
  }
  return snapshot;
}

ThreadCost CostSnapshot::Since(const CostSnapshot& earlier) const {
  ThreadCost total;
  for (const auto& [tid, now] : threads_) {
    const auto before = earlier.threads_.find(tid);
    // A thread missing from the earlier snapshot counts from zero: one going from 300 to 500 ns
    // and a new one at 40 give 240.
    const ThreadCost start = before != earlier.threads_.end() ? before->second : ThreadCost{};
    total.cpuNs += now.cpuNs - start.cpuNs;
    total.wakeups += now.wakeups - start.wakeups;
  }
  return total;
}

uint64_t PeakResidentKiB(pid_t pid) { return StatusField("/proc/" + std::to_string(pid) + "/status", "VmHWM"); }

}  // namespace tilvero::bench
