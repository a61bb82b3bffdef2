#pragma once
// The puzzle's whole state: one record of plain fields that lives for the
// run. Start-up fills it; the move rule, the slide and the shuffle change
// it. Widths are the ones the rules are written for, and every field is 0
// until start-up runs.

#include <cstdint>

#include "Board.h"

namespace tilvero {

struct PuzzleState {
  int16_t GridCols = 0;  // 4..8
  int16_t GridRows = 0;  // 4..8
  int32_t TileWidth = 0;   // twips
  int32_t TileHeight = 0;  // twips
  ::tilvero::Board Board;  // the grid with its ring of zeros
  int32_t HoleCol = 0;     // 1..GridCols
  int16_t HoleRow = 0;     // 1..GridRows
  int32_t MovingTile = 0;  // the tile that is to move, or is moving
  bool Sliding = false;    // a tile is on its way; clicks and shuffle moves wait
  int32_t MotionX = 0;     // -400, 0 or 400 per slide tick, kept after the slide
  int32_t MotionY = 0;     // -400, 0 or 400 per slide tick, kept after the slide
  int16_t StepSize = 0;    // 400 twips
  int32_t TargetLeft = 0;  // where the moving tile ends
  int32_t TargetTop = 0;
  int32_t SlideLeft = 0;   // where the moving tile is shown now
  int32_t SlideTop = 0;
  int32_t ShuffleDir = 0;      // code of the latest shuffle draw, 1..4
  int32_t LastShuffleDir = 0;  // code of the previous shuffle move, 0..4
};

}  // namespace tilvero
