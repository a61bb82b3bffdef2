#include "FramePacer.h"

#include <algorithm>
#include <cmath>

namespace tilvero {

FramePacer::FramePacer(double framesPerSecond, std::function<bool()> hasWork, std::function<void()> frameTick,
                       QObject* parent)
    : QObject(parent),
      periodMs_(1000.0 / (framesPerSecond >= 1.0 ? framesPerSecond : 60.0)),
      hasWork_(std::move(hasWork)),
      frameTick_(std::move(frameTick)) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &FramePacer::OnFrame);
  clock_.start();
}

void FramePacer::Wake() {
  // Inside a frame the frame itself schedules the next one.
  if (stopped_ || inFrame_ || timer_.isActive() || !hasWork_()) return;
  // Starting from rest: the first tick comes one frame from now.
  nextFrameMs_ = static_cast<double>(clock_.nsecsElapsed()) / 1e6 + periodMs_;
  ScheduleNext();
}

void FramePacer::Stop() {
  stopped_ = true;
  timer_.stop();
}

void FramePacer::OnFrame() {
  if (stopped_) return;
  inFrame_ = true;
  frameTick_();
  inFrame_ = false;
  if (stopped_ || !hasWork_()) return;
  // Frames follow a fixed grid so the average rate is the display's; a late
  // frame is not made up with a burst.
  const double now = static_cast<double>(clock_.nsecsElapsed()) / 1e6;
  nextFrameMs_ = std::max(nextFrameMs_ + periodMs_, now + periodMs_ / 2);
  ScheduleNext();
}

void FramePacer::ScheduleNext() {
  const double now = static_cast<double>(clock_.nsecsElapsed()) / 1e6;
  timer_.start(static_cast<int>(std::max(0.0, std::round(nextFrameMs_ - now))));
}

}  // namespace tilvero
