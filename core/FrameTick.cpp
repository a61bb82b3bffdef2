// The one clock of the slide and the shuffle: the window ticks it once a
// display frame while a tick would do something, and not at all while the
// puzzle is idle.

#include "Puzzle.h"

namespace tilvero {

// Before start-up binds the window there is no shuffle switch, and nothing
// to tick.
bool Puzzle::TickHasWork() const { return Sliding || (shuffle_ != nullptr && shuffle_->Shuffling()); }

// A shuffle tick during a slide does nothing, and a slide tick while idle
// does nothing: one of the two has work in any frame.
void Puzzle::FrameTick() {
  if (Sliding) {
    SlideTick();
  } else if (Shuffle().Shuffling()) {
    ShuffleTick();
  }
}

}  // namespace tilvero
