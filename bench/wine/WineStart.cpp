#include "WineStart.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>

#include "FrameWatcher.h"
#include "MapWatcher.h"
#include "WinePrefix.h"
#include "xdriver/Process.h"
#include "xdriver/TestPicture.h"
#include "xdriver/XClient.h"
#include "xdriver/Xvfb.h"

namespace tilvero::bench {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// How a screen is sampled for the first complete frame, and how long it
// must keep still to count as settled: Wine paints up to half a second
// after the map on a busy machine, so a shorter pause could be taken for
// the end.
constexpr int kSampledRows = 48;
constexpr auto kStill = 1000ms;
constexpr auto kQuickStill = 500ms;
// From the exec to the window's map: about a second, far more at a load
// average of 8; and from the map to a still screen.
constexpr auto kMapPatience = 90s;
// Wine's desktop comes up within a second, far later at a load average of 8.
constexpr auto kDesktopPatience = 90s;
constexpr auto kFramePatience = 60s;

double LoadAverage() {
  std::ifstream in("/proc/loadavg");
  double load = 0;
  in >> load;
  return load;
}

// A private X server; one that does not come up is started once more.
std::unique_ptr<xdriver::Xvfb> StartServer(const WineDesktop& desktop, const fs::path& log) {
  for (int attempt = 1;; ++attempt) {
    try {
      return std::make_unique<xdriver::Xvfb>(desktop.width, desktop.height, log.string());
    } catch (const std::exception& error) {
      if (attempt == 2) throw std::runtime_error(std::string("the X server did not come up, twice: ") + error.what());
      std::fprintf(stderr, "the X server did not come up (%s); starting it once more\n", error.what());
    }
  }
}

// How a Windows program starts in the running prefix, on the given display.
xdriver::ProcessOptions InPrefix(const fs::path& exe, const RunningPrefix& prefix, const std::string& display,
                                 const fs::path& log) {
  xdriver::ProcessOptions launch;
  launch.program = Loader().wine64;
  launch.args = {exe.string()};
  launch.env = WineEnvironment(display);
  launch.env.insert(launch.env.end(), Loader().env.begin(), Loader().env.end());
  launch.env.emplace_back("WINEPREFIX", prefix.Dir().string());
  launch.logPath = log.string();
  return launch;
}

// Starts the holder of Wine's desktop in the running prefix and waits
// until the desktop is up: each start is then timed as on Windows, whose
// desktop is there before any program starts.
std::unique_ptr<xdriver::Process> HoldDesktop(const fs::path& holder, const RunningPrefix& prefix,
                                              const std::string& display, const fs::path& log) {
  auto process = xdriver::Process::Start(InPrefix(holder, prefix, display, log));
  const auto deadline = std::chrono::steady_clock::now() + kDesktopPatience;
  for (;;) {
    std::ifstream in(log);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (written.find("desktop up") != std::string::npos) return process;
    if (!process->Running() || std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("Wine's desktop did not come up within 90 s: the holder " +
                               (process->Running() ? std::string("still runs") : process->Status()->Describe()) + "\n" +
                               process->LogTail());
    }
    std::this_thread::sleep_for(20ms);
  }
}

}  // namespace

std::string WineDesktop::Name() const {
  return std::to_string(width) + "x" + std::to_string(height) + " at " + std::to_string(dpi) + " DPI";
}

TimedStart TimeStart(const WineProgram& program, const WineDesktop& desktop, const StartOptions& options) {
  static int count = 0;
  const fs::path run = options.work / (std::to_string(++count) + "-" + program.name);
  fs::create_directories(run);
  auto server = StartServer(desktop, run / "xvfb.log");
  xdriver::XClient x(server->Display());

  // Wine's desktop process paints the root as it starts: the prefix comes
  // up first, and the picture goes on the root after it.
  auto prefix =
      std::make_unique<RunningPrefix>(options.templatePrefix, run / "prefix", server->Display(), run / "prefix.log");
  auto holder = HoldDesktop(options.desktopHolder, *prefix, server->Display(), run / "holder.log");
  const QImage picture = xdriver::CoordinatePicture(desktop.width, desktop.height);
  x.SetRootPicture(picture);
  if (x.GrabRoot() != picture) throw std::runtime_error("the root window does not show the desktop picture");

  MapWatcher maps(server->Display());
  FrameWatcher frames(server->Display(), kSampledRows);
  const uint64_t before = frames.Sample();

  const xdriver::ProcessOptions launch = InPrefix(program.exe, *prefix, server->Display(), run / "program.log");
  TimedStart timed;
  timed.load = LoadAverage();
  const int64_t execNs = MonotonicNs();
  auto process = xdriver::Process::Start(launch);
  const auto mapped = maps.WaitForMap(process->Pid(), kMapPatience);
  if (!mapped) {
    throw std::runtime_error(program.name + ": no window was mapped within 90 s; it " +
                             (process->Running() ? std::string("still runs") : process->Status()->Describe()) + "\n" +
                             process->LogTail());
  }
  const FirstFrame frame = frames.WatchUntilStill(before, options.quick ? kQuickStill : kStill, kFramePatience);
  if (!frame.settled) throw std::runtime_error(program.name + ": the screen did not keep still after start-up");
  timed.mapMs = static_cast<double>(*mapped - execNs) / 1e6;
  timed.frameMs = static_cast<double>(frame.completeNs - execNs) / 1e6;
  timed.partialFrames = frame.partialFrames;
  timed.complete = program.check(x, picture, desktop, &timed.why);
  for (size_t i = 0; i < frame.partialPictures.size(); ++i) {
    // Kept to be looked at: the sampled rows of each frame before the complete one.
    frame.partialPictures[i].save(
        QString::fromStdString((run / ("partial-" + std::to_string(i + 1) + ".png")).string()));
  }
  if (!timed.complete) x.GrabRoot().save(QString::fromStdString((run / "settled.png").string()));
  // The prefix's end ends the program with it.
  prefix.reset();
  process->Stop(5s);
  return timed;
}

}  // namespace tilvero::bench
