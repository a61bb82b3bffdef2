// The slide: one step of StepSize twips per tick of the slide timer; the
// tick that leaves at most one step on both axes puts the tile exactly on
// its target and makes the puzzle idle again.

#include "Checked.h"
#include "Puzzle.h"
#include "TilePositions.h"

namespace tilvero {

void Puzzle::SlideTick() {
  if (!Sliding) return;

  SlideLeft = Sub<int32_t>(SlideLeft, MotionX);
  SlideTop = Sub<int32_t>(SlideTop, MotionY);

  const int32_t dTop = Abs<int32_t>(Sub<int32_t>(TargetTop, SlideTop));
  const int32_t dLeft = Abs<int32_t>(Sub<int32_t>(TargetLeft, SlideLeft));
  if (dTop <= StepSize && dLeft <= StepSize) {
    SlideLeft = TargetLeft;
    SlideTop = TargetTop;
    Sliding = false;
  }

  TileSurface& tiles = Tiles();
  WriteLeft(tiles, MovingTile, SlideLeft);
  WriteTop(tiles, MovingTile, SlideTop);
}

}  // namespace tilvero
