#include "Launch.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tilvero::bench {

namespace {

std::vector<std::string> LogLines(const std::string& path, const std::string& prefix) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
  }
  return lines;
}

}  // namespace

Launched Launch(const std::string& program, const std::string& display, MapWatcher& watcher,
                const std::vector<std::pair<std::string, std::string>>& env) {
  static int count = 0;
  Launched run;
  run.log = "/tmp/tilvero-bench-" + std::to_string(getpid()) + "-" + std::to_string(++count) + ".log";
  std::remove(run.log.c_str());
  xdriver::ProcessOptions options;
  options.program = program;
  options.env.emplace_back("DISPLAY", display);
  options.env.emplace_back("QT_QPA_PLATFORM", std::string("xcb"));
  // Not in the Wayland session the bench may run in: the program is to read
  // our X server's screen, not ask the desktop's portal.
  options.env.emplace_back("WAYLAND_DISPLAY", std::nullopt);
  options.env.emplace_back("XDG_SESSION_TYPE", std::nullopt);
  options.env.emplace_back("ASAN_OPTIONS", std::string("detect_leaks=0"));
  // No session bus: on a private X server without one, the D-Bus library
  // would start a bus daemon of its own for each program, which outlives
  // it (hundreds over a bench run, each holding an inotify instance).
  options.env.emplace_back("DBUS_SESSION_BUS_ADDRESS", std::string("disabled:"));
  for (const auto& [name, value] : env) options.env.emplace_back(name, value);
  options.logPath = run.log;
  run.execNs = MonotonicNs();
  run.process = xdriver::Process::Start(options);
  const auto mapped = watcher.WaitForMap(run.process->Pid(), std::chrono::seconds(30));
  if (!mapped) throw std::runtime_error(program + ": no window was mapped within 30 s\n" + run.process->LogTail());
  run.mappedNs = *mapped;
  return run;
}

std::map<std::string, int64_t> Launched::Marks() const {
  std::map<std::string, int64_t> marks;
  for (const std::string& line : LogLines(log, "tilvero-mark ")) {
    std::istringstream fields(line);
    std::string name;
    int64_t ns = 0;
    if (fields >> name >> ns) marks[name] = ns;
  }
  return marks;
}

std::vector<int64_t> Launched::Moves() const {
  std::vector<int64_t> moves;
  for (const std::string& line : LogLines(log, "tilvero-move ")) moves.push_back(std::stoll(line));
  return moves;
}

double Launched::FramePeriodMs() const {
  const auto lines = LogLines(log, "tilvero-frame-period ");
  return lines.empty() ? 1000.0 / 60.0 : std::stod(lines.front());
}

}  // namespace tilvero::bench
