#pragma once
// Starts a program on a display and times it from exec to its window being
// mapped. Its stderr is kept, so start-up and move marks can be read back.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MapWatcher.h"
#include "xdriver/Process.h"

namespace tilvero::bench {

struct Launched {
  std::unique_ptr<xdriver::Process> process;
  int64_t execNs = 0;    // just before the program was started
  int64_t mappedNs = 0;  // when its window was mapped
  std::string log;       // path of its output

  double StartupMs() const { return static_cast<double>(mappedNs - execNs) / 1e6; }
  // Lines "tilvero-<kind> <name> <ns>" or "tilvero-<kind> <ns>" in its log.
  std::map<std::string, int64_t> Marks() const;
  std::vector<int64_t> Moves() const;
  double FramePeriodMs() const;
};

Launched Launch(const std::string& program, const std::string& display, MapWatcher& watcher,
                const std::vector<std::pair<std::string, std::string>>& env = {});

}  // namespace tilvero::bench
