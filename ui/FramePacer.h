#pragma once
// The clock that ticks the slide and the shuffle, at the frames that
// FrameSchedule sets. A tick is only delivered when it can do something
// (while a slide runs, or while shuffling), so an idle puzzle never wakes
// up.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

#include "FrameSchedule.h"

namespace tilvero {

class FramePacer : public QObject {
  Q_OBJECT

 public:
  // `frameTick` runs once a frame while `hasWork` says a tick would do
  // something.
  FramePacer(double framesPerSecond, std::function<bool()> hasWork, std::function<void()> frameTick,
             QObject* parent = nullptr);

  // Call after anything that may have given the ticks work.
  void Wake();
  void Stop();
  bool Running() const { return timer_.isActive(); }
  double FramePeriodMs() const { return schedule_.PeriodMs(); }

 private:
  void OnFrame();
  double NowMs() const;
  void ScheduleNext(double frameMs);

  FrameSchedule schedule_;
  std::function<bool()> hasWork_;
  std::function<void()> frameTick_;
  QTimer timer_;
  QElapsedTimer clock_;
  bool stopped_ = false;
  bool inFrame_ = false;
};

}  // namespace tilvero
