// The move rule: a tile beside the hole swaps with it at once on the board;
// the hidden hole tile jumps to the cell being left, and the slide towards
// the old hole is left to SlideStep.

#include "Checked.h"
#include "Puzzle.h"
#include "TilePositions.h"

namespace tilvero {

TileSurface& Puzzle::Tiles() {
  if (tiles_ == nullptr) RaiseObjectNotSet();
  return *tiles_;
}

ShuffleSwitch& Puzzle::Shuffle() {
  if (shuffle_ == nullptr) RaiseObjectNotSet();
  return *shuffle_;
}

void Puzzle::ClickTile(int16_t tile) {
  if (tile > 0 && !Sliding) {
    MovingTile = tile;
    MoveTile();
  }
}

void Puzzle::MoveTile() {
  // Neighbours in a fixed order: left, right, above, below. A ring cell or
  // the hole reads 0 and never matches a tile of 1 or more. Each neighbour
  // is computed only when its test is reached.
  if (const int32_t left = Sub<int32_t>(HoleCol, 1); Board(left, HoleRow) == MovingTile) {
    Sliding = true;
    MotionX = -StepSize;
    MotionY = 0;
    Board(left, HoleRow) = 0;
    Board(HoleCol, HoleRow) = Fit<int16_t>(MovingTile);
    HoleCol = left;
  } else if (const int32_t right = Add<int32_t>(HoleCol, 1); Board(right, HoleRow) == MovingTile) {
    Sliding = true;
    MotionX = StepSize;
    MotionY = 0;
    Board(right, HoleRow) = 0;
    Board(HoleCol, HoleRow) = Fit<int16_t>(MovingTile);
    HoleCol = right;
  } else if (const int16_t above = Sub<int16_t>(HoleRow, 1); Board(HoleCol, above) == MovingTile) {
    Sliding = true;
    MotionX = 0;
    MotionY = -StepSize;
    Board(HoleCol, above) = 0;
    Board(HoleCol, HoleRow) = Fit<int16_t>(MovingTile);
    HoleRow = above;
  } else if (const int16_t below = Add<int16_t>(HoleRow, 1); Board(HoleCol, below) == MovingTile) {
    Sliding = true;
    MotionX = 0;
    MotionY = StepSize;
    Board(HoleCol, below) = 0;
    Board(HoleCol, HoleRow) = Fit<int16_t>(MovingTile);
    HoleRow = below;
  }
  if (!Sliding) return;

  // Positions travel from tile to tile; they are never recomputed from the
  // board, and the hidden tile 0 is the window's only record of the hole.
  TileSurface& tiles = Tiles();
  TargetLeft = ReadLeft(tiles, 0);
  TargetTop = ReadTop(tiles, 0);
  SlideLeft = ReadLeft(tiles, MovingTile);
  SlideTop = ReadTop(tiles, MovingTile);
  WriteLeft(tiles, 0, SlideLeft);
  WriteTop(tiles, 0, SlideTop);
}

}  // namespace tilvero
