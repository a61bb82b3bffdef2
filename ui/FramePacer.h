#pragma once
// The window's two timers and the clock that ticks them.
//
// Both timers ask for a tick every millisecond while on. Ticks are paced to
// the display instead: at most one tick per frame, so every slide step is
// one visible frame. And a tick is only delivered when it can do something
// (the slide timer while a slide runs, the shuffle timer while shuffling),
// so an idle puzzle never wakes up.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>

namespace tilvero {

class Timer {
 public:
  explicit Timer(int32_t interval) : interval_(interval) {}
  int32_t Interval() const { return interval_; }
  void SetInterval(int32_t milliseconds) { interval_ = milliseconds; }
  bool On() const { return interval_ > 0; }

 private:
  int32_t interval_;
};

class FramePacer : public QObject {
  Q_OBJECT

 public:
  // `frameTick` runs once a frame while `hasWork` says a tick would do
  // something.
  FramePacer(double framesPerSecond, std::function<bool()> hasWork, std::function<void()> frameTick,
             QObject* parent = nullptr);

  // Call after anything that may have given the timers work.
  void Wake();
  void Stop();
  bool Running() const { return timer_.isActive(); }
  double FramePeriodMs() const { return periodMs_; }

 private:
  void OnFrame();
  void ScheduleNext();

  double periodMs_;
  std::function<bool()> hasWork_;
  std::function<void()> frameTick_;
  QTimer timer_;
  QElapsedTimer clock_;
  double nextFrameMs_ = 0;
  bool stopped_ = false;
  bool inFrame_ = false;
};

}  // namespace tilvero
