#pragma once
// When the puzzle's next tick is due. The slide and the shuffle would take
// a tick every millisecond; they are paced to the display instead, one
// tick a frame, so that every slide step is one frame the player sees.
// Ticks follow a fixed grid of frames, so that the average rate is the
// display's; a late frame is not made up with a burst of ticks. Times are
// milliseconds on any steady clock.

namespace tilvero {

class FrameSchedule {
 public:
  // A display's reported refresh rate, or 60 where it reports none that a
  // display really has.
  static double DisplayRate(double reportedHz);

  explicit FrameSchedule(double framesPerSecond);

  double PeriodMs() const { return periodMs_; }
  // Ticking starts from rest at `nowMs`: the first tick is one frame later.
  double Start(double nowMs);
  // A tick has just run at `nowMs`: the next is the grid's next frame, or
  // half a frame from now where the tick came so late that it would be due
  // at once.
  double Next(double nowMs);

 private:
  double periodMs_;
  double nextMs_ = 0;
};

}  // namespace tilvero
