/*
 * Runs a chain of single-shot timers: Wake starts it when there is work, and each frame arms the
 * next until the work runs out or Stop ends it for good.
 */
#include "FramePacer.h"

#include <algorithm>
#include <cmath>

namespace tilvero {

FramePacer::FramePacer(double framesPerSecond, std::function<bool()> hasWork, std::function<void()> frameTick,
                       QObject* parent)
    : QObject(parent), schedule_(framesPerSecond), hasWork_(std::move(hasWork)), frameTick_(std::move(frameTick)) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &FramePacer::OnFrame);
  clock_.start();
}

void FramePacer::Wake() {
  // Inside a frame the frame itself schedules the next one.
  if (stopped_ || inFrame_ || timer_.isActive() || !hasWork_()) return;
  ScheduleNext(schedule_.Start(NowMs()));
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
  // The tick may itself have called Stop or used up the work, so both are asked again.
  if (stopped_ || !hasWork_()) return;
  ScheduleNext(schedule_.Next(NowMs()));
}

double FramePacer::NowMs() const { return static_cast<double>(clock_.nsecsElapsed()) / 1e6; }

void FramePacer::ScheduleNext(double frameMs) {
  // A frame time already past gives 0, which fires on the next pass of the event loop; 16.67 ms
  // ahead rounds to 17.
  timer_.start(static_cast<int>(std::max(0.0, std::round(frameMs - NowMs()))));
}

}  // namespace tilvero
