#pragma once
// The puzzle's whole state: one record of plain fields that lives for the
// run. Start-up fills it; the move rule, the slide and the shuffle change
// it. Widths are the ones the rules are written for, and every field is 0
// until start-up runs.

#include <cstdint>

#include "Board.h"

namespace tilvero {

// How far a sliding tile moves on each tick of the slide, in twips.
inline constexpr int16_t kSlideStep = 400;

struct PuzzleState {
  int16_t GridCols = 0;    // 4..8
  int16_t GridRows = 0;    // 4..8
  int32_t TileWidth = 0;   // twips
  int32_t TileHeight = 0;  // twips
  ::tilvero::Board Board;  // the grid with its ring of zeros
  // The hole's cell. The widths differ on purpose: a neighbour's column is
  // checked for overflow at 32 bits and its row at 16 (MoveRule.cpp, Shuffle.cpp).
  int32_t HoleCol = 0;     // 1..GridCols
  int16_t HoleRow = 0;     // 1..GridRows
  int32_t MovingTile = 0;  // the tile that is to move, or is moving
  bool Sliding = false;    // a tile is on its way; clicks and shuffle moves wait
  // The hole's travel per slide tick, in twips (-StepSize, 0 or StepSize):
  // the moving tile goes the other way, so -StepSize in MotionX slides it
  // right. Kept after the slide ends.
  int32_t MotionX = 0;
  int32_t MotionY = 0;
  int16_t StepSize = 0;    // kSlideStep from start-up on
  int32_t TargetLeft = 0;  // where the moving tile ends
  int32_t TargetTop = 0;
  int32_t SlideLeft = 0;  // where the moving tile is shown now
  int32_t SlideTop = 0;
  int32_t ShuffleDir = 0;      // code of the latest shuffle draw, 1..4
  int32_t LastShuffleDir = 0;  // code of the previous shuffle move, 0..4
};

}  // namespace tilvero
