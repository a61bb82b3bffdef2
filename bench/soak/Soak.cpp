// Usage: tilvero_soak [minutes (default 10)] [program (default: this build's tilvero)]
//
// Shuffles the puzzle for a long time on a private X server and checks it
// held up: the tiles kept moving the whole time, the program's peak memory
// (VmHWM) and resident memory (VmRSS) at the end are within 2 MiB of what
// they were after the first minute, and after stopping, every cell shows
// exactly one tile's block of the screen, all different, with the window's
// surface in the one cell left. Prints the memory once a minute and a
// summary; exits with 0 when every check passed, 1 when one failed, 2 when
// it could not run.

#include <QImage>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "xdriver/Poll.h"
#include "xdriver/Process.h"
#include "xdriver/PuzzleView.h"
#include "xdriver/TestPicture.h"
#include "xdriver/XClient.h"
#include "xdriver/Xvfb.h"

#ifndef TILVERO_PROGRAM
#error "TILVERO_PROGRAM must name the program"
#endif
#ifndef TILVERO_BACKGROUND
#error "TILVERO_BACKGROUND must name resources/background.jpg"
#endif

namespace fs = std::filesystem;
using namespace tilvero::xdriver;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kPatience = 20s;
// The screen is photographed this often; a slide takes a fraction of a
// second and the next starts right after it, so every photograph differs
// from the one before while shuffling.
constexpr auto kSampleEvery = 5s;
constexpr long kGrowthAllowanceKiB = 2048;
const QSize kScreen(1280, 1024);

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

int Fail(const char* what) {
  std::fprintf(stderr, "tilvero_soak: %s\n", what);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const double minutes = argc > 1 ? std::atof(argv[1]) : 10.0;
  const std::string program = argc > 2 ? argv[2] : TILVERO_PROGRAM;
  if (!(minutes > 0)) return Fail("the duration must be a positive number of minutes");
  const auto duration = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(minutes * 60.0));
  // Memory is compared from the first minute on (from half-way on a run
  // shorter than two minutes).
  const auto settleAfter = std::min<Clock::duration>(60s, duration / 2);

  const fs::path work = fs::temp_directory_path() / ("tilvero-soak-" + std::to_string(getpid()));
  fs::create_directories(work / "runtime");
  fs::permissions(work / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  std::printf("soak: %s for %.1f min; output in %s\n", program.c_str(), minutes, work.c_str());

  try {
    Xvfb xvfb(kScreen.width(), kScreen.height(), (work / "xvfb.log").string());
    XClient x(xvfb.Display());
    const QImage screen = CoordinatePicture(kScreen.width(), kScreen.height());
    x.SetRootPicture(screen);
    x.SetXftDpi(96);
    const QImage background = QImage(QString::fromUtf8(TILVERO_BACKGROUND)).convertToFormat(QImage::Format_RGB32);
    if (background.isNull()) return Fail("cannot read the background picture");

    ProcessOptions options;
    options.program = program;
    options.logPath = (work / "tilvero.log").string();
    // A sanitizer build's quarantines would hold freed memory back and look
    // like growth; a build without sanitizers ignores this.
    options.env = OnPrivateXServer(xvfb.Display(), (work / "runtime").string(),
                                   "quarantine_size_mb=0:thread_local_quarantine_size_kb=0");
    auto tilvero = Process::Start(options);
    const pid_t pid = tilvero->Pid();

    const auto window = x.WaitForWindow(pid, "Form1", kPatience);
    if (!window) return Fail("the program's window did not appear");
    std::string why;
    const QPoint origin = window->geometry.topLeft();
    const auto drawn = WaitForShot(
        x, [&](const QImage& shot) { return InferLayout(shot, screen, origin, &why).has_value(); }, kPatience);
    if (!drawn.ok) return Fail(("no readable grid: " + why).c_str());
    const auto opened = WaitUntilStill(x, 300ms, kPatience);
    const auto layout = InferLayout(opened.shot, screen, origin, &why);
    if (!layout) return Fail(why.c_str());
    std::printf("soak: %s\n", layout->Describe().c_str());

    // Shuffle, and watch.
    const Board home = HomeBoard(*layout);
    const QPoint parked = layout->CellCentre(layout->Cells() - 1);
    x.Click(layout->ShuffleButtonCentre());
    x.MovePointer(parked);
    const auto start = Clock::now();
    const auto moved = WaitForShot(
        x, [&](const QImage& shot) { return ReadBoard(shot, screen, *layout, &home) != home; }, kPatience);
    if (!moved.ok) return Fail("no tile moved after clicking the shuffle button");

    bool ok = true;
    std::optional<MemoryUse> settled;
    MemoryUse first = MemoryOf(pid), last = first;
    long highestResident = first.residentKiB;
    QImage previous = moved.shot;
    auto nextReport = start;
    int samples = 0, changes = 0;
    std::printf("%8s %12s %12s\n", "seconds", "VmHWM KiB", "VmRSS KiB");
    while (Clock::now() - start < duration) {
      std::this_thread::sleep_for(kSampleEvery);
      if (!tilvero->Running()) {
        std::printf("FAIL: the program ended while shuffling: %s\n%s\n", tilvero->Status()->Describe().c_str(),
                    tilvero->LogTail().c_str());
        return 1;
      }
      const auto now = Clock::now();
      last = MemoryOf(pid);
      highestResident = std::max(highestResident, last.residentKiB);
      if (!settled && now - start >= settleAfter) settled = last;
      QImage shot = x.GrabRoot();
      ++samples;
      if (shot != previous) {
        ++changes;
        previous = std::move(shot);
      }
      if (now >= nextReport) {
        std::printf("%8.0f %12ld %12ld\n", Seconds(now - start), last.peakKiB, last.residentKiB);
        std::fflush(stdout);
        nextReport += 60s;
      }
    }
    std::printf("%8.0f %12ld %12ld\n", Seconds(Clock::now() - start), last.peakKiB, last.residentKiB);

    // Stop, away from the first click, and let the last slide land.
    x.Click(layout->ShuffleButtonCentre() + QPoint(12, 2));
    x.MovePointer(parked);
    const auto still = WaitUntilStill(x, 1500ms, kPatience);
    const Board board = ReadBoard(still.shot, screen, *layout);
    const bool permutation = still.ok && IsPermutation(board);
    bool holeShowsSurface = false;
    if (permutation) {
      const QRect hole = layout->CellRect(HoleOf(board)).adjusted(2, 2, -2, -2);
      holeShowsSurface = CompareSurface(still.shot, background, *layout, hole, 8).Fraction() >= 0.95;
    }

    std::printf("\nsoak: %d screenshots %.0f s apart, %d of them differed from the one before\n", samples,
                Seconds(kSampleEvery), changes);
    std::printf("soak: at start VmHWM %ld KiB, VmRSS %ld KiB\n", first.peakKiB, first.residentKiB);
    if (settled) {
      std::printf("soak: after %.0f s VmHWM %ld KiB, VmRSS %ld KiB\n", Seconds(settleAfter), settled->peakKiB,
                  settled->residentKiB);
    }
    std::printf("soak: at the end VmHWM %ld KiB (%+ld), VmRSS %ld KiB (%+ld), highest VmRSS %ld KiB\n", last.peakKiB,
                settled ? last.peakKiB - settled->peakKiB : 0, last.residentKiB,
                settled ? last.residentKiB - settled->residentKiB : 0, highestResident);

    auto check = [&](bool passed, const std::string& what) {
      std::printf("%s: %s\n", passed ? "PASS" : "FAIL", what.c_str());
      ok = ok && passed;
    };
    check(samples > 0 && changes == samples, "the tiles kept moving while shuffling");
    check(settled && last.peakKiB - settled->peakKiB <= kGrowthAllowanceKiB,
          "peak memory within 2 MiB of its value after the first minute");
    check(settled && last.residentKiB - settled->residentKiB <= kGrowthAllowanceKiB,
          "resident memory within 2 MiB of its value after the first minute");
    check(still.ok, "the tiles came to rest after stopping");
    check(permutation, "every cell shows one whole tile, each a different one:" + DescribeBoard(board, layout->Cols()));
    check(holeShowsSurface, "the hole shows the window's surface");
    tilvero->Stop(5s);
    if (ok) fs::remove_all(work);
    return ok ? 0 : 1;
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}
