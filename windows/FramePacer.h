#pragma once
// The clock that ticks the slide and the shuffle: once a display frame
// while a tick has work, on the frame schedule the Linux window keeps too,
// and not at all while the puzzle is idle. A window timer would tick on
// Windows' 15.6 ms clock, which drifts against a 60 Hz display and
// stutters; a waitable timer of high resolution is waited on beside the
// window's messages instead (MessageLoop).

#include <windows.h>

#include <functional>

#include "FrameSchedule.h"

namespace tilvero::windows {

class FramePacer {
 public:
  FramePacer(double framesPerSecond, std::function<bool()> hasWork, std::function<void()> frameTick);
  FramePacer(const FramePacer&) = delete;
  FramePacer& operator=(const FramePacer&) = delete;
  ~FramePacer();

  // Call after anything that may have given the ticks work.
  void Wake();
  void Stop();
  bool Running() const { return armed_; }
  double FramePeriodMs() const { return schedule_.PeriodMs(); }

  // The timer the message loop waits on while Running(), and what it calls
  // when the timer fires.
  HANDLE Timer() const { return timer_; }
  void OnTimer();

 private:
  double NowMs() const;
  void Arm(double dueMs);
  void Disarm();

  FrameSchedule schedule_;
  std::function<bool()> hasWork_;
  std::function<void()> frameTick_;
  HANDLE timer_ = nullptr;
  bool highResolution_ = false;
  bool fineClock_ = false;  // Windows' timer clock set to 1 ms while ticking
  LARGE_INTEGER frequency_{};
  bool armed_ = false;
  bool stopped_ = false;
  bool inFrame_ = false;
};

}  // namespace tilvero::windows
