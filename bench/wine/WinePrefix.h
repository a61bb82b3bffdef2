#pragma once
// Wine prefixes for the start-up benchmark, made and run through
// tools/wine's scripts: template prefixes, one per density, made once per
// run; and for each start a private copy of one, its wine server and
// Wine's own desktop process already running on the start's display.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tilvero::bench {

class PrefixTemplates {
 public:
  // Templates at each of `dpis` as `dir`/<dpi>; those `dir` already holds
  // are used as they are, the others made there.
  PrefixTemplates(std::filesystem::path dir, const std::vector<int>& dpis);

  std::filesystem::path At(int dpi) const { return dir_ / std::to_string(dpi); }

 private:
  std::filesystem::path dir_;
};

class RunningPrefix {
 public:
  // A copy of `from` at `dir` (which must not exist), brought up on
  // `display`; the scripts' output goes to `log`.
  RunningPrefix(const std::filesystem::path& from, std::filesystem::path dir, const std::string& display,
                std::filesystem::path log);
  // Ends the prefix's server and every wine process of it, and deletes the copy.
  ~RunningPrefix();
  RunningPrefix(const RunningPrefix&) = delete;
  RunningPrefix& operator=(const RunningPrefix&) = delete;

  const std::filesystem::path& Dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::filesystem::path log_;
};

// Whether wine64 was found when the harness was built.
bool WineInstalled();

// The environment a wine program of the benchmark runs with on `display`.
std::vector<std::pair<std::string, std::optional<std::string>>> WineEnvironment(const std::string& display);

// The path of one of tools/wine's scripts.
std::string WineTool(const std::string& script);

// wine64 itself and the variables tools/wine/common.sh gives every wine
// program, read from that script once: a start is timed from the exec of
// wine64, with no shell before it.
struct WineLoader {
  std::string wine64;
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
};
const WineLoader& Loader();

}  // namespace tilvero::bench
