// When the slide's and the shuffle's ticks are due: a frame after the start,
// then on a fixed grid of frames however the ticks jitter, and no burst of
// ticks after a late one. And the display rates that are believed.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "CaseName.h"
#include "FrameSchedule.h"

namespace tilvero::testing {
namespace {

struct Ticking {
  const char* name;
  double framesPerSecond;
  double startMs;
  std::vector<double> ranAtMs;  // when each tick ran
  std::vector<double> dueMs;    // when the first tick is due, then the one after each tick
};

class FrameTicks : public ::testing::TestWithParam<Ticking> {};

TEST_P(FrameTicks, FallDue) {
  const Ticking& c = GetParam();
  ASSERT_EQ(c.dueMs.size(), c.ranAtMs.size() + 1);
  FrameSchedule schedule(c.framesPerSecond);
  EXPECT_NEAR(schedule.Start(c.startMs), c.dueMs[0], 1e-6);
  for (size_t k = 0; k < c.ranAtMs.size(); ++k) {
    EXPECT_NEAR(schedule.Next(c.ranAtMs[k]), c.dueMs[k + 1], 1e-6) << "after the tick at " << c.ranAtMs[k];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Schedules, FrameTicks,
    ::testing::Values(Ticking{"FirstTickOneFrameAfterTheStart", 50, 1000, {}, {1020}},
                      Ticking{"TicksOnTimeFollowTheGrid", 50, 0, {20, 40, 60}, {20, 40, 60, 80}},
                      // A tick that runs up to half a frame late keeps the next on the grid.
                      Ticking{"LateTicksKeepTheGrid", 50, 0, {26, 49, 61}, {20, 40, 60, 80}},
                      // Three frames late: the next tick is half a frame later, not at
                      // once, and the grid goes on from there.
                      Ticking{"AVeryLateTickGivesNoBurst", 50, 0, {20, 95, 105}, {20, 40, 105, 125}},
                      Ticking{"SixtyHertzFramesAreFractional", 60, 0, {16.7, 33.4}, {16.666667, 33.333333, 50}},
                      Ticking{"NoRateTicksAtSixtyHertz", 0, 0, {}, {16.666667}}),
    CaseName());

struct Reported {
  const char* name;
  double reportedHz;
  double usedHz;
};

class DisplayRate : public ::testing::TestWithParam<Reported> {};

TEST_P(DisplayRate, IsBelievedOnlyWhereADisplayHasIt) {
  const Reported& c = GetParam();
  EXPECT_EQ(FrameSchedule::DisplayRate(c.reportedHz), c.usedHz);
}

INSTANTIATE_TEST_SUITE_P(Rates, DisplayRate,
                         ::testing::Values(Reported{"NoneReported", 0, 60}, Reported{"Negative", -60, 60},
                                           Reported{"NotANumber", std::numeric_limits<double>::quiet_NaN(), 60},
                                           Reported{"JustBelowTheLowest", 19.9, 60}, Reported{"TheLowest", 20, 20},
                                           Reported{"NtscVideo", 59.94, 59.94}, Reported{"Gaming", 144, 144},
                                           Reported{"TheHighest", 500, 500}, Reported{"JustAboveTheHighest", 500.1, 60},
                                           Reported{"Infinite", std::numeric_limits<double>::infinity(), 60}),
                         CaseName());

}  // namespace
}  // namespace tilvero::testing
