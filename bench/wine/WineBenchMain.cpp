// Start-up of the Windows build under Wine: Tilvero's first complete frame
// against a bare Win32 window of the same size and place
// (bench/windows/BareWindow.cpp), timed side by side in one run.
//
// Each start gets a private Xvfb showing a desktop picture and a fresh
// copy of one template prefix with Wine's own processes and its desktop
// already up (bench/windows/DesktopHolder.cpp), and is timed from the exec
// of wine to the first frame in which the window shows complete, seen from
// outside (FrameWatcher). The two programs take turns, after one warm-up
// round that is not counted, so that both meet the same load. Prints
// min / median / max of each, the ratio of the medians and the target.
//
//   tilvero_wine_bench [--quick] [--runs N] [--dpi D]... [--windows-build DIR] [--prefixes DIR] [--keep]
//
// --windows-build: where tilvero.exe and bench/windows/tilvero_bare.exe
// were built (default: the one this harness was configured with).
// --prefixes: template prefixes to use (DIR/96, DIR/144), made there when
// missing and kept; without it they are made for this run and deleted.
// --quick is the smoke run: one small screen, one round, no warm-up; its
// figures are not judged. --keep keeps the logs of every start (and the
// sampled rows of each frame seen before the complete one); without it
// they are kept only when a start did not settle on the complete window.

#include <QGuiApplication>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "SettledChecks.h"
#include "WinePrefix.h"
#include "WineStart.h"

using namespace tilvero::bench;
namespace fs = std::filesystem;

namespace {

// Tilvero's first complete frame, at most this many times the bare window's.
constexpr double kTarget = 1.1;

struct Options {
  bool quick = false;
  bool keep = false;
  int runs = 7;
  std::vector<int> dpis;
  fs::path windowsBuild = TILVERO_WINDOWS_BUILD;
  fs::path prefixes;
};

struct Spread {
  std::vector<double> values;
  double Median() const {
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    if (v.empty()) return 0;
    const size_t mid = v.size() / 2;
    return v.size() % 2 == 1 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
  }
  double Min() const { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }
  double Max() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
  std::string Describe() const {
    char text[96];
    std::snprintf(text, sizeof text, "%.0f / %.0f / %.0f", Min(), Median(), Max());
    return text;
  }
};

struct ProgramFigures {
  Spread frameMs, mapMs;
  int partialFrames = 0;
  int complete = 0;
  int runs = 0;
};

struct DesktopFigures {
  WineDesktop desktop;
  ProgramFigures bare, tilvero;
};

void Count(ProgramFigures& figures, const TimedStart& start) {
  figures.frameMs.values.push_back(start.frameMs);
  figures.mapMs.values.push_back(start.mapMs);
  figures.partialFrames += start.partialFrames;
  figures.complete += start.complete ? 1 : 0;
  ++figures.runs;
}

void Report(const std::string& name, const TimedStart& start) {
  std::fprintf(
      stderr, "    %-8s map %7.1f ms, first complete frame %7.1f ms%s%s (load %.2f)\n", name.c_str(), start.mapMs,
      start.frameMs,
      start.partialFrames > 0 ? (", " + std::to_string(start.partialFrames) + " frames before it").c_str() : "",
      start.complete ? "" : (", NOT COMPLETE: " + start.why).c_str(), start.load);
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--quick") {
      options.quick = true;
    } else if (arg == "--keep") {
      options.keep = true;
    } else if (arg == "--runs" && hasValue) {
      options.runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--dpi" && hasValue) {
      options.dpis.push_back(std::atoi(argv[++i]));
    } else if (arg == "--windows-build" && hasValue) {
      options.windowsBuild = argv[++i];
    } else if (arg == "--prefixes" && hasValue) {
      options.prefixes = argv[++i];
    } else {
      return false;
    }
  }
  if (options.dpis.empty()) options.dpis = options.quick ? std::vector<int>{96} : std::vector<int>{96, 144};
  if (options.quick) options.runs = 1;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: %s [--quick] [--runs N] [--dpi D]... [--windows-build DIR] [--prefixes DIR] [--keep]\n",
                 argv[0]);
    return 2;
  }
  if (!WineInstalled()) {
    std::printf("SKIP: wine64 is not installed (Debian package wine64)\n");
    return 77;
  }
  try {
    Loader();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tilvero_wine_bench: %s\n", error.what());
    return 1;
  }
  const WineProgram bare{"bare", options.windowsBuild / "bench/windows/tilvero_bare.exe", ShowsBareWindow};
  const WineProgram tilvero{"Tilvero", options.windowsBuild / "tilvero.exe", ShowsOpeningPuzzle};
  const fs::path holder = options.windowsBuild / "bench/windows/tilvero_desktop_holder.exe";
  for (const fs::path& exe : {bare.exe, tilvero.exe, holder}) {
    if (!fs::exists(exe)) {
      std::fprintf(stderr, "no %s: build the Windows preset first\n", exe.c_str());
      return 2;
    }
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);

  char workTemplate[] = "/tmp/tilvero-wine-bench.XXXXXX";
  if (mkdtemp(workTemplate) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path work = workTemplate;
  bool keep = options.keep;

  std::vector<WineDesktop> desktops;
  if (options.quick) {
    desktops.push_back({800, 600, options.dpis.front()});
  } else {
    for (int dpi : options.dpis) {
      desktops.push_back({1680, 840, dpi});
      desktops.push_back({1366, 768, dpi});
    }
  }
  // The templates made for this run are large (700 MB each): never left behind.
  const auto removeOwnTemplates = [&] {
    std::error_code ignored;
    if (options.prefixes.empty()) fs::remove_all(work / "prefixes", ignored);
  };
  std::vector<DesktopFigures> figures;
  std::vector<double> loads;
  try {
    const PrefixTemplates templates(options.prefixes.empty() ? work / "prefixes" : options.prefixes, options.dpis);
    for (const WineDesktop& desktop : desktops) {
      std::fprintf(stderr, "start-up under Wine at %s...\n", desktop.Name().c_str());
      DesktopFigures measured{desktop, {}, {}};
      const StartOptions start{templates.At(desktop.dpi), work / "starts", holder, options.quick};
      const int warmUp = options.quick ? 0 : 1;
      for (int round = 1 - warmUp; round <= options.runs; ++round) {
        std::fprintf(stderr, "  %s %d:\n", round == 0 ? "warm-up" : "round", round);
        const TimedStart bareStart = TimeStart(bare, desktop, start);
        Report(bare.name, bareStart);
        const TimedStart tilveroStart = TimeStart(tilvero, desktop, start);
        Report(tilvero.name, tilveroStart);
        // A start that did not come to rest on the complete window is kept to be looked at.
        if (!bareStart.complete || !tilveroStart.complete) keep = true;
        if (round == 0) continue;
        Count(measured.bare, bareStart);
        Count(measured.tilvero, tilveroStart);
        loads.push_back(bareStart.load);
        loads.push_back(tilveroStart.load);
      }
      figures.push_back(measured);
    }
  } catch (const std::exception& error) {
    removeOwnTemplates();
    std::fprintf(stderr, "tilvero_wine_bench: %s\n(the logs of each start are in %s/starts)\n", error.what(),
                 work.c_str());
    return 1;
  }

  std::printf(
      "| Figure | Bare window: min / median / max | Tilvero: min / median / max | Ratio | Target | Result |\n"
      "|---|---|---|---|---|---|\n");
  bool all = true;
  for (const DesktopFigures& f : figures) {
    const double ratio = f.tilvero.frameMs.Median() / f.bare.frameMs.Median();
    const bool pass = ratio <= kTarget;
    all = all && pass;
    std::printf("| First complete frame under Wine, %s (ms) | %s | %s | %.2f | <= %.1f x bare window | %s |\n",
                f.desktop.Name().c_str(), f.bare.frameMs.Describe().c_str(), f.tilvero.frameMs.Describe().c_str(),
                ratio, kTarget, pass ? "pass" : "FAIL");
    std::printf("| Window's map under Wine, %s (ms) | %s | %s | %.2f |  |  |\n", f.desktop.Name().c_str(),
                f.bare.mapMs.Describe().c_str(), f.tilvero.mapMs.Describe().c_str(),
                f.tilvero.mapMs.Median() / f.bare.mapMs.Median());
    const bool whole = f.bare.complete == f.bare.runs && f.tilvero.complete == f.tilvero.runs;
    all = all && whole;
    std::printf(
        "| Settled on the complete window, %s | %d of %d, %d frames before it | %d of %d, %d frames before it "
        "|  | every run | %s |\n",
        f.desktop.Name().c_str(), f.bare.complete, f.bare.runs, f.bare.partialFrames, f.tilvero.complete,
        f.tilvero.runs, f.tilvero.partialFrames, whole ? "pass" : "FAIL");
  }
  if (!loads.empty()) {
    std::printf("\nLoad average (1 min) at the counted starts: %.2f to %.2f\n",
                *std::min_element(loads.begin(), loads.end()), *std::max_element(loads.begin(), loads.end()));
  }
  removeOwnTemplates();
  if (keep) {
    std::printf("The logs of each start, and the sampled rows of frames before a complete one, are in %s/starts\n",
                work.c_str());
  } else {
    std::error_code ignored;
    fs::remove_all(work, ignored);
  }
  if (options.quick) {
    std::printf("\nsmoke run: the harness ran; figures from one start on a small screen are not judged\n");
    return 0;
  }
  std::printf("\n%s\n", all ? "every target met" : "some targets missed");
  return all ? 0 : 3;
}
