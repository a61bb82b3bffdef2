#include "WinePrefix.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "xdriver/Process.h"

#if !defined(TILVERO_WINE_TOOLS) || !defined(TILVERO_WINE64)
#error "bench/wine/CMakeLists.txt names tools/wine and wine64"
#endif

namespace tilvero::bench {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Making a prefix takes 15 s on an idle machine and several times that
// while every core is busy; the scripts make one that failed once more.
constexpr auto kScriptPatience = std::chrono::milliseconds(1200s);

void RunTool(const std::string& script, std::vector<std::string> args, const std::string& display,
             const fs::path& log) {
  xdriver::ProcessOptions options;
  options.program = WineTool(script);
  options.args = std::move(args);
  options.env = WineEnvironment(display);
  options.logPath = log.string();
  auto process = xdriver::Process::Start(options);
  const auto status = process->WaitFor(kScriptPatience);
  if (!status) throw std::runtime_error(script + " did not end within 20 minutes\n" + process->LogTail());
  if (!status->Success()) {
    throw std::runtime_error(script + " failed: " + status->Describe() + "\n" + process->LogTail());
  }
}

}  // namespace

bool WineInstalled() { return std::string(TILVERO_WINE64).find("NOTFOUND") == std::string::npos; }

std::vector<std::pair<std::string, std::optional<std::string>>> WineEnvironment(const std::string& display) {
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  env.emplace_back("TILVERO_WINE64", std::string(TILVERO_WINE64));
  if (display.empty()) {
    env.emplace_back("DISPLAY", std::nullopt);
  } else {
    env.emplace_back("DISPLAY", display);
  }
  // Wine draws on our X server, never through a Wayland session the bench may run in.
  env.emplace_back("WAYLAND_DISPLAY", std::nullopt);
  return env;
}

std::string WineTool(const std::string& script) { return (fs::path(TILVERO_WINE_TOOLS) / script).string(); }

const WineLoader& Loader() {
  static const WineLoader loader = [] {
    // The loader's path on the first line, then the exported WINE* variables
    // but the prefix, which each start names.
    const std::string command =
        "TILVERO_WINE64='" + std::string(TILVERO_WINE64) +
        "' bash -c 'source \"$0\" && echo \"$WINE64\" && env | grep ^WINE | grep -v ^WINEPREFIX=' " +
        WineTool("common.sh");
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot read tools/wine/common.sh");
    WineLoader read;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
      std::string text(line);
      if (!text.empty() && text.back() == '\n') text.pop_back();
      if (read.wine64.empty()) {
        read.wine64 = text;
      } else if (const size_t equals = text.find('='); equals != std::string::npos) {
        read.env.emplace_back(text.substr(0, equals), text.substr(equals + 1));
      }
    }
    if (pclose(pipe) != 0 || read.wine64.empty()) throw std::runtime_error("cannot read tools/wine/common.sh");
    return read;
  }();
  return loader;
}

PrefixTemplates::PrefixTemplates(fs::path dir, const std::vector<int>& dpis) : dir_(std::move(dir)) {
  fs::create_directories(dir_);
  // Each further density is a copy of the first with its LogPixels changed:
  // quicker than a second wineboot.
  fs::path first;
  for (int dpi : dpis) {
    if (!fs::exists(At(dpi) / "system.reg")) {
      std::fprintf(stderr, "making the wine prefix for %d DPI in %s...\n", dpi, At(dpi).c_str());
      std::vector<std::string> args;
      if (!first.empty()) args = {"--from", first.string()};
      args.insert(args.end(), {"--dpi", std::to_string(dpi), At(dpi).string()});
      RunTool("make-prefix.sh", args, "", dir_ / ("make-" + std::to_string(dpi) + ".log"));
    }
    if (first.empty()) first = At(dpi);
  }
}

RunningPrefix::RunningPrefix(const fs::path& from, fs::path dir, const std::string& display, fs::path log)
    : dir_(std::move(dir)), log_(std::move(log)) {
  RunTool("start-prefix.sh", {from.string(), dir_.string()}, display, log_);
}

RunningPrefix::~RunningPrefix() {
  try {
    RunTool("stop-prefix.sh", {dir_.string()}, "", log_);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "ending the wine prefix %s: %s\n", dir_.c_str(), error.what());
  }
}

}  // namespace tilvero::bench
