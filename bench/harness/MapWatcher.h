#pragma once
// Watches a display for top-level windows being mapped, so the moment a
// program's window appears can be timed from outside, to the event.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

struct _XDisplay;

namespace tilvero::bench {

int64_t MonotonicNs();

class MapWatcher {
 public:
  explicit MapWatcher(const std::string& display);
  ~MapWatcher();
  MapWatcher(const MapWatcher&) = delete;
  MapWatcher& operator=(const MapWatcher&) = delete;

  // The monotonic time at which a window of `pid` was mapped, or nothing
  // within `timeout`.
  std::optional<int64_t> WaitForMap(pid_t pid, std::chrono::milliseconds timeout);

 private:
  _XDisplay* display_;
};

}  // namespace tilvero::bench
