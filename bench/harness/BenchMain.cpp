// Measures Tilvero on private X servers against three anchors: the bare
// window (a Qt program that only opens one frameless window of the
// screen's size), the floor (a minimal Qt program that grabs the screen
// and shows it in one frameless window) and the bare mover (the floor with
// one tile-sized widget sliding across it a step a frame, the anchor of
// shuffling, in the bare window's column). Prints one table: figure, bare
// window, floor, Tilvero, ratio, target, pass or fail.
//
// Start-up is timed from exec to the first frame in which the window shows
// complete on the screen, seen from outside (FrameWatcher). The floor shows
// the screen as it was, so only its window's map can be timed.
//
//   tilvero_bench [--quick] [--startup | --shuffling] [--runs N] [--seconds S] [--plot file.png]
//
// --quick is the smoke run for the tests: small screens, one run, short
// waits; its figures mean nothing and it never fails on a target.
// --startup measures start-up and memory only; --shuffling only what
// shuffling the largest tiles costs, against the bare mover.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "FrameWatcher.h"
#include "Launch.h"
#include "ProcessStats.h"
#include "SlideWatch.h"
#include "xdriver/PuzzleView.h"
#include "xdriver/TestPicture.h"
#include "xdriver/XClient.h"
#include "xdriver/Xvfb.h"

using namespace tilvero::bench;
using namespace tilvero::xdriver;
using namespace std::chrono_literals;

namespace {

struct Options {
  bool quick = false;
  bool startupOnly = false;
  bool shufflingOnly = false;
  int runs = 7;
  int seconds = 10;
  std::string plot;
};

struct Row {
  std::string figure;
  std::string bare;
  std::string floor;
  std::string tilvero;
  std::string ratio;
  std::string target;
  bool pass;
};

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

void Settle(std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }

int RoundHalfEven(double value) {
  const double below = std::floor(value);
  const double fraction = value - below;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0.0)) return static_cast<int>(below + 1);
  return static_cast<int>(below);
}

// Ticks a slide of `twips` takes: one per 400-twip step, the last step
// landing on the target.
int SlideTicks(int twips) { return std::max(1, (twips + 399) / 400 - 1); }

struct Screen {
  int width, height;
  std::string Name() const { return std::to_string(width) + "x" + std::to_string(height); }
};

struct StartupSample {
  // Exec to the first complete frame, and to the window's map.
  std::vector<double> bareMs, tilveroMs;
  std::vector<double> bareMapMs, floorMapMs, tilveroMapMs;
  std::vector<double> floorPeakKiB, tilveroPeakKiB;
  std::map<std::string, std::vector<double>> phasesMs;  // Tilvero's, from the traced runs
  int partialFrames = 0;                                // frames seen blank or half painted, over all of Tilvero's runs
  int runsChecked = 0;                                  // Tilvero's runs whose settled picture was checked
  int runsComplete = 0;                                 // ... and was the complete puzzle
};

// Start-up's phases, each ending at a mark: the toolkit is up, the window
// and its controls exist, the screen is captured, the tiles are laid out
// and filled (the window is shown), the X server maps it, the first paint
// begins, and the whole puzzle is on the screen.
const char* const kPhases[] = {"launch", "window", "capture", "tile set-up", "mapping", "expose", "paint"};
const char* const kMarks[] = {"exec",         "toolkit-ready", "window-created", "screen-captured",
                              "window-shown", "mapped",        "first-paint",    "complete"};
constexpr int kPhaseCount = 7;

// How a screen is sampled for the first complete frame, and how long it
// must keep still to count as settled.
constexpr int kSampledRows = 48;
constexpr auto kStill = 300ms;
constexpr auto kPatience = 30s;

// Runs `program` and waits for its first complete frame; the screen must
// show the root picture when called.
struct Watched {
  Launched launched;
  FirstFrame frame;
  double MapMs() const { return launched.StartupMs(); }
  double FrameMs() const { return static_cast<double>(frame.completeNs - launched.execNs) / 1e6; }
};

Watched LaunchAndWatch(const std::string& program, const std::string& display, MapWatcher& mapWatcher,
                       FrameWatcher& frames, uint64_t rootPicture,
                       const std::vector<std::pair<std::string, std::string>>& env = {}) {
  Watched watched{Launch(program, display, mapWatcher, env), {}};
  watched.frame = frames.WatchUntilStill(rootPicture, kStill, kPatience);
  if (!watched.frame.settled) throw std::runtime_error(program + ": the screen did not keep still after start-up");
  // Frames seen half painted are kept, with the settled one, to be looked at.
  static int kept = 0;
  for (const QImage& partial : watched.frame.partialPictures) {
    const std::string stem = "/tmp/tilvero-bench-" + std::to_string(getpid()) + "-partial-" + std::to_string(++kept);
    partial.save(QString::fromStdString(stem + ".png"));
    watched.frame.settledPicture.save(QString::fromStdString(stem + "-settled.png"));
    std::fprintf(stderr, "%s: a frame before the complete one, its sampled rows in %s.png\n", program.c_str(),
                 stem.c_str());
  }
  return watched;
}

// Whether the screen shows the whole puzzle of process `pid` over
// `screen`: the hole top left, and every tile exactly its block of the
// screen.
bool ShowsCompletePuzzle(XClient& client, const QImage& screen, long pid, std::string& why) {
  const QImage shot = client.GrabRoot();
  const auto windows = client.WindowsOfProcess(pid);
  if (windows.empty()) {
    why = "the program shows no window";
    return false;
  }
  const auto layout = InferLayout(shot, screen, windows.front().geometry.topLeft(), &why);
  if (!layout) return false;
  if (TileInCell(shot, screen, *layout, 0) != 0) {
    why = "the top-left cell is not the hole";
    return false;
  }
  for (int cell = 1; cell < layout->Cells(); ++cell) {
    const PixelCheck check = CompareTile(shot, screen, *layout, cell, cell, 1);
    if (!check.Exact()) {
      why = "tile " + std::to_string(cell) + " (" + layout->Describe() + "): " + check.Describe();
      return false;
    }
  }
  return true;
}

void Stop(Launched& launched, FrameWatcher& frames, uint64_t rootPicture) {
  launched.process->Stop(5s);
  // The next run starts from the bare root picture again.
  const int64_t deadline = MonotonicNs() + 5'000'000'000LL;
  while (frames.Sample() != rootPicture && MonotonicNs() < deadline) Settle(5ms);
}

StartupSample MeasureStartup(const Screen& screen, const Options& options) {
  Xvfb server(screen.width, screen.height);
  const QImage rootPicture = CoordinatePicture(screen.width, screen.height);
  XClient client(server.Display());
  client.SetRootPicture(rootPicture);
  MapWatcher watcher(server.Display());
  FrameWatcher frames(server.Display(), kSampledRows);
  const uint64_t root = frames.Sample();
  StartupSample sample;
  // One run of each program in turn, so that all of them meet the same
  // load on a shared machine.
  for (int run = 0; run < options.runs; ++run) {
    Watched bare = LaunchAndWatch(TILVERO_BARE, server.Display(), watcher, frames, root);
    sample.bareMs.push_back(bare.FrameMs());
    sample.bareMapMs.push_back(bare.MapMs());
    Stop(bare.launched, frames, root);

    Watched tilvero = LaunchAndWatch(TILVERO_PROGRAM, server.Display(), watcher, frames, root);
    sample.tilveroMs.push_back(tilvero.FrameMs());
    sample.tilveroMapMs.push_back(tilvero.MapMs());
    sample.partialFrames += tilvero.frame.partialFrames;
    std::string why;
    ++sample.runsChecked;
    if (ShowsCompletePuzzle(client, rootPicture, tilvero.launched.process->Pid(), why)) {
      ++sample.runsComplete;
    } else {
      std::fprintf(stderr, "%s: the settled picture is not the complete puzzle: %s\n", screen.Name().c_str(),
                   why.c_str());
    }
    sample.tilveroPeakKiB.push_back(static_cast<double>(PeakResidentKiB(tilvero.launched.process->Pid())));
    Stop(tilvero.launched, frames, root);

    // The floor shows the screen as it was: only its map can be seen.
    Launched floor = Launch(TILVERO_FLOOR, server.Display(), watcher);
    Settle(options.quick ? 300ms : 1000ms);
    sample.floorMapMs.push_back(floor.StartupMs());
    sample.floorPeakKiB.push_back(static_cast<double>(PeakResidentKiB(floor.process->Pid())));
    Stop(floor, frames, root);

    Watched traced =
        LaunchAndWatch(TILVERO_HOOKED, server.Display(), watcher, frames, root, {{"TILVERO_TEST_TRACE", "1"}});
    sample.partialFrames += traced.frame.partialFrames;
    auto marks = traced.launched.Marks();
    Stop(traced.launched, frames, root);
    marks["exec"] = traced.launched.execNs;
    marks["mapped"] = traced.launched.mappedNs;
    marks["complete"] = traced.frame.completeNs;
    for (int i = 0; i < kPhaseCount; ++i) {
      if (marks.count(kMarks[i]) == 0 || marks.count(kMarks[i + 1]) == 0) continue;
      const double ms = static_cast<double>(marks[kMarks[i + 1]] - marks[kMarks[i]]) / 1e6;
      sample.phasesMs[kPhases[i]].push_back(std::max(0.0, ms));
    }
    std::fprintf(stderr, "  run %d: bare window %.1f, Tilvero %.1f, traced %.1f ms to the first complete frame\n",
                 run + 1, bare.FrameMs(), tilvero.FrameMs(), traced.FrameMs());
  }
  return sample;
}

struct IdleCost {
  double cpuPercent;
  double wakeupsPerSecond;
};

IdleCost MeasureIdle(const std::string& program, const std::string& display, MapWatcher& watcher,
                     const Options& options) {
  Launched launched = Launch(program, display, watcher);
  Settle(options.quick ? 500ms : 2000ms);
  const CostSnapshot before = CostSnapshot::Of(launched.process->Pid());
  Settle(std::chrono::seconds(options.seconds));
  const ThreadCost cost = CostSnapshot::Of(launched.process->Pid()).Since(before);
  launched.process->Stop(5s);
  return {static_cast<double>(cost.cpuNs) / 1e7 / options.seconds, static_cast<double>(cost.wakeups) / options.seconds};
}

struct ShuffleCost {
  double cpuPercent;
  double moves;
  double expectedMoves;
};

// The grid whose tiles slide in the same number of ticks either way on the
// screen, so the expected rate of moves does not depend on the draw.
const char* kShuffleGrid = "8x5";
constexpr int kShuffleCols = 8, kShuffleRows = 5;

ShuffleCost MeasureShuffle(const Screen& screen, const std::string& display, MapWatcher& watcher,
                           const Options& options) {
  Launched launched =
      Launch(TILVERO_HOOKED, display, watcher, {{"TILVERO_TEST_TRACE", "1"}, {"TILVERO_TEST_GRID", kShuffleGrid}});
  Settle(500ms);
  XClient client(display);
  client.Click(QPoint(36 - 3, 20 - 3));  // the shuffle button, in screen pixels
  Settle(1000ms);
  const int64_t from = MonotonicNs();
  const CostSnapshot before = CostSnapshot::Of(launched.process->Pid());
  Settle(std::chrono::seconds(options.seconds));
  const int64_t to = MonotonicNs();
  const ThreadCost cost = CostSnapshot::Of(launched.process->Pid()).Since(before);
  launched.process->Stop(5s);

  const auto moves = launched.Moves();
  const double made =
      static_cast<double>(std::count_if(moves.begin(), moves.end(), [&](int64_t at) { return at >= from && at < to; }));
  const int ticksAcross = SlideTicks(screen.width * 15 / kShuffleCols);
  const int ticksDown = SlideTicks(screen.height * 15 / kShuffleRows);
  const double framesPerMove = (ticksAcross + ticksDown) / 2.0 + 1;
  const double seconds = static_cast<double>(to - from) / 1e9;
  return {static_cast<double>(cost.cpuNs) / 1e7 / seconds, made,
          seconds * 1000.0 / launched.FramePeriodMs() / framesPerMove};
}

// What sliding costs while it runs: the program's CPU and the X server's
// (the user pays for both), in % of a core and per display frame.
struct SlideCost {
  double cpuPercent = 0;
  double serverPercent = 0;
  double cpuUsPerFrame = 0;
  double serverUsPerFrame = 0;
};

SlideCost MeasureSliding(pid_t program, pid_t server, double framePeriodMs, const Options& options) {
  const int64_t from = MonotonicNs();
  const CostSnapshot programBefore = CostSnapshot::Of(program);
  const CostSnapshot serverBefore = CostSnapshot::Of(server);
  Settle(std::chrono::seconds(options.seconds));
  const ThreadCost spent = CostSnapshot::Of(program).Since(programBefore);
  const ThreadCost served = CostSnapshot::Of(server).Since(serverBefore);
  const double seconds = static_cast<double>(MonotonicNs() - from) / 1e9;
  const double frames = seconds * 1000.0 / framePeriodMs;
  return {static_cast<double>(spent.cpuNs) / 1e7 / seconds, static_cast<double>(served.cpuNs) / 1e7 / seconds,
          static_cast<double>(spent.cpuNs) / 1e3 / frames, static_cast<double>(served.cpuNs) / 1e3 / frames};
}

// The grid of the largest tiles: the most pixels a slide frame moves.
// Xvfb's screens refresh 60 times a second, and both programs step at that.
const char* kLargestTilesGrid = "4x4";
constexpr double kXvfbFramePeriodMs = 1000.0 / 60.0;

// Tilvero shuffling its largest tiles, and the bare mover, each alone on
// a fresh X server of `screen`'s size.
std::pair<SlideCost, SlideCost> MeasureShufflingCost(const Screen& screen, const Options& options) {
  std::pair<SlideCost, SlideCost> costs;
  for (const bool tilvero : {false, true}) {
    Xvfb server(screen.width, screen.height);
    {
      XClient client(server.Display());
      client.SetRootPicture(CoordinatePicture(screen.width, screen.height));
    }
    MapWatcher watcher(server.Display());
    if (tilvero) {
      // The grid fixed, and nothing traced: the program as it ships.
      Launched launched = Launch(TILVERO_HOOKED, server.Display(), watcher, {{"TILVERO_TEST_GRID", kLargestTilesGrid}});
      Settle(500ms);
      XClient client(server.Display());
      client.Click(QPoint(36 - 3, 20 - 3));  // the shuffle button, in screen pixels
      Settle(1000ms);
      costs.second = MeasureSliding(launched.process->Pid(), server.Server().Pid(), kXvfbFramePeriodMs, options);
      launched.process->Stop(5s);
    } else {
      Launched launched = Launch(TILVERO_BARE_MOVER, server.Display(), watcher);
      Settle(1000ms);
      costs.first = MeasureSliding(launched.process->Pid(), server.Server().Pid(), kXvfbFramePeriodMs, options);
      launched.process->Stop(5s);
    }
  }
  return costs;
}

// Each of `options.runs` rounds starts both programs afresh. Judged at
// 1920 x 1080: the program's share in every round, the X server's by the
// medians.
void ReportShufflingCost(const Screen& screen, const Options& options, std::vector<Row>& rows) {
  std::fprintf(stderr, "shuffling the largest tiles at %s...\n", screen.Name().c_str());
  std::vector<SlideCost> movers, tilveros;
  for (int run = 0; run < options.runs; ++run) {
    const auto [mover, tilvero] = MeasureShufflingCost(screen, options);
    std::fprintf(stderr,
                 "  run %d: bare mover %.2f %% and the X server %.2f %%; Tilvero %.2f %% and the X server %.2f %%\n",
                 run + 1, mover.cpuPercent, mover.serverPercent, tilvero.cpuPercent, tilvero.serverPercent);
    movers.push_back(mover);
    tilveros.push_back(tilvero);
  }
  // One figure of every round.
  const auto each = [](const std::vector<SlideCost>& costs, double SlideCost::*figure) {
    std::vector<double> values;
    for (const SlideCost& cost : costs) values.push_back(cost.*figure);
    return values;
  };
  const auto median = [&](const std::vector<SlideCost>& costs, double SlideCost::*figure) {
    return Median(each(costs, figure));
  };
  const auto highest = [&](const std::vector<SlideCost>& costs, double SlideCost::*figure) {
    const std::vector<double> values = each(costs, figure);
    return *std::max_element(values.begin(), values.end());
  };
  const auto within = static_cast<int>(
      std::count_if(tilveros.begin(), tilveros.end(), [](const SlideCost& cost) { return cost.cpuPercent <= 1.5; }));
  const double moverCpu = median(movers, &SlideCost::cpuPercent), cpu = median(tilveros, &SlideCost::cpuPercent);
  const double moverServer = median(movers, &SlideCost::serverPercent);
  const double server = median(tilveros, &SlideCost::serverPercent);
  const bool judged = screen.width == 1920;
  const std::string where = screen.Name() + ", grid " + kLargestTilesGrid;
  const std::string runs = std::to_string(options.runs);
  rows.push_back({"Shuffling CPU " + where + " (% of a core, median / highest of " + runs + "; bare: the bare mover)",
                  Format("%.2f", moverCpu) + " / " + Format("%.2f", highest(movers, &SlideCost::cpuPercent)), "",
                  Format("%.2f", cpu) + " / " + Format("%.2f", highest(tilveros, &SlideCost::cpuPercent)),
                  Format("%.2f", cpu / moverCpu),
                  judged ? "<= 1.5 % in every run (" + std::to_string(within) + " of " + runs + ")" : "",
                  !judged || within == options.runs});
  rows.push_back({"X server's CPU while shuffling " + where + " (% of a core, median)", Format("%.2f", moverServer), "",
                  Format("%.2f", server), Format("%.2f", server / moverServer), judged ? "<= bare mover's" : "",
                  !judged || server <= moverServer});
  rows.push_back({"Per slide frame " + where + ": program + X server (us, median)",
                  Format("%.0f", median(movers, &SlideCost::cpuUsPerFrame)) + " + " +
                      Format("%.0f", median(movers, &SlideCost::serverUsPerFrame)),
                  "",
                  Format("%.0f", median(tilveros, &SlideCost::cpuUsPerFrame)) + " + " +
                      Format("%.0f", median(tilveros, &SlideCost::serverUsPerFrame)),
                  "", "", true});
}

struct Pacing {
  bool everyStepSeen = false;
  bool atMostOnePerFrame = false;
  double durationRatio = 0;
  std::string detail;
};

Pacing MeasurePacing(const Screen& screen, const std::string& display, MapWatcher& watcher) {
  Launched launched =
      Launch(TILVERO_HOOKED, display, watcher, {{"TILVERO_TEST_TRACE", "1"}, {"TILVERO_TEST_GRID", kShuffleGrid}});
  Settle(500ms);
  const int tileWidth = screen.width * 15 / kShuffleCols, tileHeight = screen.height * 15 / kShuffleRows;
  const int ticks = SlideTicks(tileWidth);
  // Where tile 1 is shown on each tick: whole steps from its start, then the hole.
  std::vector<int> expected;
  for (int tick = 1; tick < ticks; ++tick) expected.push_back(RoundHalfEven((tileWidth - 400.0 * tick) / 15.0));
  expected.push_back(0);

  // A row near the bottom of the first row of tiles, clear of the buttons.
  const int rowMiddle = RoundHalfEven(tileHeight / 15.0) - 8;
  const int sourceX = tileWidth / 15, sourceY = rowMiddle - 2;
  struct Clicker {
    XClient client;
    QPoint at;
  } clicker{XClient(display), QPoint(RoundHalfEven(tileWidth / 15.0) * 3 / 2 - 3, rowMiddle - 3)};
  const auto seen = WatchSlide(
      display, rowMiddle - 3, sourceX, sourceY, 0, 3000,
      [](void* context) {
        auto* c = static_cast<Clicker*>(context);
        c->client.Click(c->at);
      },
      &clicker);
  const double period = launched.FramePeriodMs();
  launched.process->Stop(5s);

  Pacing pacing;
  std::vector<int> lefts;
  for (const SeenAt& s : seen) lefts.push_back(s.left);
  if (!lefts.empty() && lefts.front() == RoundHalfEven(tileWidth / 15.0)) lefts.erase(lefts.begin());
  pacing.everyStepSeen = lefts == expected;
  pacing.atMostOnePerFrame = true;
  for (size_t i = 2; i < seen.size(); ++i) {
    if (static_cast<double>(seen[i].ns - seen[i - 1].ns) / 1e6 < period / 2) pacing.atMostOnePerFrame = false;
  }
  if (seen.size() >= 3) {
    // From the first step to the last, plus the frame before the first.
    const double duration = static_cast<double>(seen.back().ns - seen[1].ns) / 1e6 + period;
    pacing.durationRatio = duration / (ticks * period);
  }
  pacing.detail = std::to_string(lefts.size()) + " of " + std::to_string(expected.size()) + " steps seen";
  if (!pacing.everyStepSeen) {
    std::fprintf(stderr, "slide: expected");
    for (int left : expected) std::fprintf(stderr, " %d", left);
    std::fprintf(stderr, "\nslide: seen");
    for (const SeenAt& s : seen)
      std::fprintf(stderr, " %d@%.1fms", s.left, static_cast<double>(s.ns - seen.front().ns) / 1e6);
    std::fprintf(stderr, "\n");
  }
  return pacing;
}

// One bar per program and screen: the bare window's two phases (to its
// map, then to its first complete frame) above Tilvero's phases.
void Plot(const std::string& path, const std::vector<std::pair<Screen, StartupSample>>& samples) {
  const int width = 1080, barHeight = 40, top = 60, left = 230, right = 40, pitch = 56;
  const int bars = 2 * static_cast<int>(samples.size());
  QImage image(width, top + bars * pitch + 30 + 80, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setFont(QFont("DejaVu Sans", 11));
  painter.drawText(QRect(0, 10, width, 30), Qt::AlignCenter,
                   "Start-up to the first complete frame, against the bare window (median, ms)");
  const QColor colours[] = {QColor(0x4e79a7), QColor(0xb07aa1), QColor(0xf28e2b), QColor(0x59a14f),
                            QColor(0x9c755f), QColor(0x76b7b2), QColor(0xe15759)};
  const QColor bareColour(0xbab0ac);
  struct Bar {
    QString name;
    std::vector<std::pair<double, QColor>> parts;
  };
  std::vector<Bar> rows;
  for (const auto& [screen, sample] : samples) {
    const double bareMap = Median(sample.bareMapMs);
    rows.push_back({"bare window " + QString::fromStdString(screen.Name()),
                    {{bareMap, bareColour}, {std::max(0.0, Median(sample.bareMs) - bareMap), colours[6]}}});
    Bar tilvero{"Tilvero " + QString::fromStdString(screen.Name()), {}};
    for (int i = 0; i < kPhaseCount; ++i) {
      const auto found = sample.phasesMs.find(kPhases[i]);
      tilvero.parts.push_back({found == sample.phasesMs.end() ? 0.0 : Median(found->second), colours[i]});
    }
    rows.push_back(tilvero);
  }
  double longest = 1;
  for (const Bar& bar : rows) {
    double total = 0;
    for (const auto& part : bar.parts) total += part.first;
    longest = std::max(longest, total);
  }
  int y = top;
  for (const Bar& bar : rows) {
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, y, left - 10, barHeight), Qt::AlignRight | Qt::AlignVCenter, bar.name);
    double x = left;
    double total = 0;
    for (const auto& [ms, colour] : bar.parts) {
      const double w = ms / longest * (width - left - right - 50);
      painter.fillRect(QRectF(x, y, w, barHeight), colour);
      if (w > 30) {
        painter.setPen(Qt::white);
        painter.drawText(QRectF(x, y, w, barHeight), Qt::AlignCenter, QString::number(ms, 'f', 0));
      }
      x += w;
      total += ms;
    }
    painter.setPen(Qt::black);
    painter.drawText(QRectF(x + 6, y, 60, barHeight), Qt::AlignLeft | Qt::AlignVCenter, QString::number(total, 'f', 0));
    y += pitch;
  }
  y += 20;
  int legendX = left;
  const auto legend = [&](const QColor& colour, const QString& text) {
    if (legendX + 150 > width) {
      legendX = left;
      y += 26;
    }
    painter.fillRect(legendX, y, 14, 14, colour);
    painter.setPen(Qt::black);
    painter.drawText(legendX + 20, y + 12, text);
    legendX += 150;
  };
  legend(bareColour, "bare: to its map");
  for (int i = 0; i < kPhaseCount; ++i) legend(colours[i], kPhases[i]);
  painter.end();
  image.save(QString::fromStdString(path));
}

// Idle, shuffling and slide pacing, on the smaller screen.
void MeasureRunning(const Screen& small, const Options& options, std::vector<Row>& rows) {
  Xvfb server(small.width, small.height);
  {
    XClient client(server.Display());
    client.SetRootPicture(CoordinatePicture(small.width, small.height));
  }
  MapWatcher watcher(server.Display());
  std::fprintf(stderr, "idle...\n");
  const IdleCost floorIdle = MeasureIdle(TILVERO_FLOOR, server.Display(), watcher, options);
  const IdleCost idle = MeasureIdle(TILVERO_PROGRAM, server.Display(), watcher, options);
  rows.push_back({"Idle CPU (% of a core)", "", Format("%.4f", floorIdle.cpuPercent), Format("%.4f", idle.cpuPercent),
                  "", "<= 0.05 %", idle.cpuPercent <= 0.05});
  rows.push_back({"Idle wakeups (per s)", "", Format("%.2f", floorIdle.wakeupsPerSecond),
                  Format("%.2f", idle.wakeupsPerSecond), "", "<= 1 per s", idle.wakeupsPerSecond <= 1.0});

  std::fprintf(stderr, "shuffling...\n");
  const ShuffleCost shuffle = MeasureShuffle(small, server.Display(), watcher, options);
  // Traced, to count the moves: the judged figure is the untraced one below.
  rows.push_back({"Shuffling CPU " + small.Name() + ", grid " + kShuffleGrid + ", traced (% of a core)", "", "",
                  Format("%.2f", shuffle.cpuPercent), "", "", true});
  const double moveRatio = shuffle.expectedMoves > 0 ? shuffle.moves / shuffle.expectedMoves : 0;
  rows.push_back({"Shuffle moves in " + std::to_string(options.seconds) + " s", "",
                  Format("%.1f expected", shuffle.expectedMoves), Format("%.0f", shuffle.moves),
                  Format("%.2f", moveRatio), "within 15 % of frame pacing", std::fabs(moveRatio - 1.0) <= 0.15});

  std::fprintf(stderr, "slide pacing...\n");
  const Pacing pacing = MeasurePacing(small, server.Display(), watcher);
  rows.push_back({"Slide: every step seen", "", "", pacing.detail, "", "all steps", pacing.everyStepSeen});
  rows.push_back({"Slide: steps per frame", "", "", pacing.atMostOnePerFrame ? "at most 1" : "more than 1", "",
                  "<= 1 per frame", pacing.atMostOnePerFrame});
  rows.push_back({"Slide: duration / (ticks x frame)", "", "", Format("%.3f", pacing.durationRatio), "", "within 15 %",
                  std::fabs(pacing.durationRatio - 1.0) <= 0.15});
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick") {
      options.quick = true;
      options.runs = 1;
      options.seconds = 1;
    } else if (arg == "--startup") {
      options.startupOnly = true;
    } else if (arg == "--shuffling") {
      options.shufflingOnly = true;
    } else if (arg == "--runs" && i + 1 < argc) {
      options.runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--seconds" && i + 1 < argc) {
      options.seconds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--plot" && i + 1 < argc) {
      options.plot = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--quick] [--startup | --shuffling] [--runs N] [--seconds S] [--plot file.png]\n",
                   argv[0]);
      return 2;
    }
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);

  const Screen small = options.quick ? Screen{800, 600} : Screen{1920, 1080};
  const Screen large = options.quick ? Screen{1024, 768} : Screen{3840, 2160};
  std::vector<Row> rows;
  std::vector<std::pair<Screen, StartupSample>> startups;
  try {
    int partialFrames = 0, runsChecked = 0, runsComplete = 0;
    for (const Screen& screen : {small, large}) {
      if (options.shufflingOnly) break;
      std::fprintf(stderr, "start-up and memory at %s...\n", screen.Name().c_str());
      startups.emplace_back(screen, MeasureStartup(screen, options));
      const StartupSample& s = startups.back().second;
      const bool isLarge = screen.width == large.width;
      const double limit = isLarge ? 2.0 : 1.5;
      const double frameRatio = Median(s.tilveroMs) / Median(s.bareMs);
      rows.push_back({"Start-up to the first complete frame " + screen.Name() + " (ms)",
                      Format("%.1f", Median(s.bareMs)), "", Format("%.1f", Median(s.tilveroMs)),
                      Format("%.2f", frameRatio), Format("<= %.1f x bare window", limit), frameRatio <= limit});
      const double mapRatio = Median(s.tilveroMapMs) / Median(s.floorMapMs);
      rows.push_back({"Start-up to the window's map " + screen.Name() + " (ms)", Format("%.1f", Median(s.bareMapMs)),
                      Format("%.1f", Median(s.floorMapMs)), Format("%.1f", Median(s.tilveroMapMs)),
                      Format("%.2f", mapRatio), "<= 1.15 x floor", mapRatio <= 1.15});
      if (isLarge) {
        const double extraMiB = (Median(s.tilveroPeakKiB) - Median(s.floorPeakKiB)) / 1024.0;
        rows.push_back({"Peak memory " + screen.Name() + " (MiB)", "", Format("%.1f", Median(s.floorPeakKiB) / 1024.0),
                        Format("%.1f", Median(s.tilveroPeakKiB) / 1024.0), Format("%+.1f MiB", extraMiB),
                        "<= floor + 8 MiB", extraMiB <= 8.0});
      }
      partialFrames += s.partialFrames;
      runsChecked += s.runsChecked;
      runsComplete += s.runsComplete;
    }
    if (!options.shufflingOnly)
      rows.push_back({"First frame shown: the complete puzzle", "", "",
                      std::to_string(runsComplete) + " of " + std::to_string(runsChecked) + " runs, " +
                          std::to_string(partialFrames) + " partial frames",
                      "", "every run, no partial frame", runsComplete == runsChecked && partialFrames == 0});
    if (!options.startupOnly) {
      if (!options.shufflingOnly) MeasureRunning(small, options, rows);
      for (const Screen& screen : {small, large}) ReportShufflingCost(screen, options, rows);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tilvero_bench: %s\n", error.what());
    return 1;
  }

  std::printf("| Figure | Bare window | Floor | Tilvero | Ratio | Target | Result |\n|---|---|---|---|---|---|---|\n");
  bool all = true;
  for (const Row& row : rows) {
    std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", row.figure.c_str(), row.bare.c_str(), row.floor.c_str(),
                row.tilvero.c_str(), row.ratio.c_str(), row.target.c_str(), row.pass ? "pass" : "FAIL");
    all = all && row.pass;
  }
  if (!options.plot.empty()) {
    Plot(options.plot, startups);
    std::printf("\nStart-up phases plotted in %s\n", options.plot.c_str());
  }
  if (options.quick) {
    std::printf("\nsmoke run: the harness ran; figures from tiny screens and 1-second waits are not judged\n");
    return 0;
  }
  std::printf("\n%s\n", all ? "every target met" : "some targets missed");
  return all ? 0 : 3;
}
