// Shuffling for half a minute: the tiles keep moving the whole time, the
// program's memory does not grow once it has settled, and after stopping
// every tile has landed whole in a cell of its own with the hole in the one
// cell left.

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <thread>

#include "PuzzleFixture.h"

namespace tilvero::e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kShuffleTime = 30s;
constexpr auto kSettleTime = 10s;  // memory is compared from here on
constexpr long kGrowthAllowanceKiB = 2048;
// The tiles may stand still this long at most while shuffling (a slide
// takes a fraction of a second, the next starts right after it).
constexpr auto kLongestPause = 5s;

class LongShuffle : public PuzzleTest {};

TEST_F(LongShuffle, KeepsMovingHoldsItsMemoryAndLandsEveryTile) {
  LaunchOptions options;
  // The sanitizer holds freed memory back in quarantines (256 MiB shared,
  // 1 MiB per thread) before reusing it; filling them would look like
  // growth. Without them what the program holds is its own use: shuffling
  // allocates some 4 MiB a second and frees it again.
  options.asanOptions = "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
  ASSERT_NO_FATAL_FAILURE(Launch(options));
  QImage previous;
  ASSERT_NO_FATAL_FAILURE(StartShuffle(&previous));
  const auto start = Clock::now();

  // Watch the screen once a second; note the memory once settled and at
  // the end.
  std::optional<xdriver::MemoryUse> settled;
  auto lastChange = Clock::now();
  auto longestPause = Clock::duration::zero();
  while (Clock::now() - start < kShuffleTime) {
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(Program().Running()) << "the program ended while shuffling: " << Program().Status()->Describe() << "\n"
                                     << Program().LogTail();
    if (!settled && Clock::now() - start >= kSettleTime) settled = xdriver::MemoryOf(ProgramPid());
    QImage shot = Shot();
    if (shot != previous) {
      longestPause = std::max(longestPause, Clock::now() - lastChange);
      lastChange = Clock::now();
      previous = std::move(shot);
    }
  }
  const xdriver::MemoryUse end = xdriver::MemoryOf(ProgramPid());
  longestPause = std::max(longestPause, Clock::now() - lastChange);
  EXPECT_LT(longestPause, kLongestPause) << "the tiles stood still for "
                                         << std::chrono::duration<double>(longestPause).count() << " s while shuffling";

  ASSERT_TRUE(settled.has_value());
  std::cout << "[ memory   ] after " << std::chrono::duration_cast<std::chrono::seconds>(kSettleTime).count()
            << " s: peak " << settled->peakKiB << " KiB, resident " << settled->residentKiB << " KiB; after "
            << std::chrono::duration_cast<std::chrono::seconds>(kShuffleTime).count() << " s: peak " << end.peakKiB
            << " KiB, resident " << end.residentKiB << " KiB\n";
  ASSERT_GT(settled->peakKiB, 0) << "cannot read the program's memory from /proc";
  EXPECT_LE(end.peakKiB - settled->peakKiB, kGrowthAllowanceKiB) << "the program's peak memory grew while shuffling";
  EXPECT_LE(end.residentKiB - settled->residentKiB, kGrowthAllowanceKiB) << "the program's memory grew while shuffling";

  StopShuffle("after shuffling for 30 s");
}

}  // namespace
}  // namespace tilvero::e2e
