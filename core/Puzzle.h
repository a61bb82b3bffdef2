#pragma once
// The puzzle: its state and the procedures that change it, one for each
// event the window passes on (a click on a tile, an arrow key, a tick of the
// slide or the shuffle timer, the shuffle button). They talk through the state: the
// tile to move is handed to MoveTile in MovingTile. The window is reached only through
// TileSurface and ShuffleSwitch, the randomness through RandomSource, so
// tests drive all of it with fakes.

#include <cstdint>

#include "PushDirection.h"
#include "PuzzleState.h"
#include "RandomSource.h"
#include "ShuffleSwitch.h"
#include "TileSurface.h"

namespace tilvero {

class Puzzle : public PuzzleState {
 public:
  explicit Puzzle(RandomSource& random) : random_(random) {}

  // The window exists only from start-up on; start-up binds it here.
  void BindWindow(TileSurface& tiles, ShuffleSwitch& shuffle) {
    tiles_ = &tiles;
    shuffle_ = &shuffle;
  }

  RandomSource& Random() { return random_; }
  // Move rule (MoveRule.cpp): a click on a tile beside the hole moves it.
  void ClickTile(int16_t tile);

  // Push rule (PushRule.cpp): an arrow key pushes the tile beside the hole
  // on the side the push comes from into it, by a click on that tile.
  void PushTile(PushDirection direction);

  // Slide animation (SlideStep.cpp): one step per tick of the slide timer.
  void SlideTick();

  // Random shuffle (Shuffle.cpp): one move per tick of the shuffle timer
  // that finds the puzzle idle; the shuffle button switches it on and off.
  void ShuffleTick();
  void ToggleShuffle();

  // The window's frame clock (FrameTick.cpp) drives both timers at once: a
  // tick has work while a slide runs or while shuffling, and a tick steps
  // the running slide, or else starts the next shuffle move.
  bool TickHasWork() const;
  void FrameTick();

 private:
  // Moves MovingTile into the hole if it lies beside it; a click and a
  // shuffle tick both end here.
  void MoveTile();
  TileSurface& Tiles();
  ShuffleSwitch& Shuffle();

  RandomSource& random_;
  TileSurface* tiles_ = nullptr;
  ShuffleSwitch* shuffle_ = nullptr;
};

}  // namespace tilvero
