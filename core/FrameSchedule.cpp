/*
 * Keeps one due time and moves it on by a period per tick, so small delays do not shift the grid.
 */
#include "FrameSchedule.h"

#include <algorithm>

namespace tilvero {

namespace {
constexpr double kUsualRate = 60.0;
}  // namespace

double FrameSchedule::DisplayRate(double reportedHz) {
  return reportedHz >= 20.0 && reportedHz <= 500.0 ? reportedHz : kUsualRate;
}

FrameSchedule::FrameSchedule(double framesPerSecond)
    : periodMs_(1000.0 / (framesPerSecond >= 1.0 ? framesPerSecond : kUsualRate)) {}

double FrameSchedule::Start(double nowMs) {
  nextMs_ = nowMs + periodMs_;
  return nextMs_;
}

double FrameSchedule::Next(double nowMs) {
  // With a 10 ms period and a tick due at 100, running at 103 gives 110; running at 108 gives 113,
  // where the grid restarts.
  nextMs_ = std::max(nextMs_ + periodMs_, nowMs + periodMs_ / 2);
  return nextMs_;
}

}  // namespace tilvero
