/*
 * Brings the puzzle to its start position in one pass: grid, window size, tiles, board, then the
 * window on the screen. The grid's sides must be drawn first, since tile sizes, slots and board
 * numbers depend on them. The picture is taken before the tiles ask for their blocks, and the
 * window is shown last.
 */
#include "StartPuzzle.h"

#include <cmath>

#include "Checked.h"
#include "TilePositions.h"
#include "WindowLayout.h"

namespace tilvero {

namespace {

int16_t DrawGridSide(RandomSource& random) {
  constexpr double kChoices = kLargestGridSide - kSmallestGridSide + 1;
  // Five choices, 8 - 4 + 1: a draw of 0.5 gives floor(2.5) = 2, so a side of 6.
  return Add<int16_t>(Round<int16_t>(std::floor(random.Draw() * kChoices)), kSmallestGridSide);
}

}  // namespace

void StartPuzzle(Puzzle& puzzle, StartupPlatform& platform) {
  RandomSource& random = puzzle.Random();
  random.Seed(platform.SecondsSinceMidnight());
  puzzle.GridCols = DrawGridSide(random);
  puzzle.GridRows = DrawGridSide(random);

  WindowSetup& window = platform.Window();
  puzzle.BindWindow(window.Tiles(), window.ShuffleControls());
  window.SetWidth(platform.ScreenWidth() + layout::kWindowMargin);
  window.SetHeight(platform.ScreenHeight() + layout::kWindowMargin);
  puzzle.TileWidth = Div(Round<int32_t>(platform.ScreenWidth()), puzzle.GridCols);
  puzzle.TileHeight = Div(Round<int32_t>(platform.ScreenHeight()), puzzle.GridRows);

  const bool screenTaken = platform.CaptureScreen();

  // Tiles beyond the grid's cells are placed too: on a 4 by 4 grid, k = 16 gets row 4, one row
  // below the board.
  for (int32_t k = 0; k < kTileCount; ++k) {
    const int16_t tile = TileIndex(k);
    const int32_t colSlot = Mod(k, puzzle.GridCols);
    const int32_t rowSlot = Div(k, puzzle.GridCols);
    // Size and place come before TilePixels below, which reads where the tile lies now.
    window.SetTileWidth(tile, static_cast<float>(puzzle.TileWidth));
    window.SetTileHeight(tile, static_cast<float>(puzzle.TileHeight));
    window.SetTileLeft(tile, static_cast<float>(Mul(colSlot, puzzle.TileWidth)));
    window.SetTileTop(tile, static_cast<float>(Mul(rowSlot, puzzle.TileHeight)));
    // Each tile shows the block of the screen that lies under it, so that
    // every tile shows the screen at one common offset, wherever the grid's
    // lines fall between two pixels.
    if (k != 0 && screenTaken) window.ShowScreenBlock(tile, window.TilePixels(tile));
  }
  window.SetTileVisible(0, false);

  int32_t n = 0;
  for (int32_t r = 1; r <= puzzle.GridRows; ++r) {
    for (int32_t c = 1; c <= puzzle.GridCols; ++c) {
      puzzle.Board(c, r) = Fit<int16_t>(n);
      n = Add<int32_t>(n, 1);
    }
  }

  puzzle.Sliding = false;
  puzzle.HoleCol = 1;
  puzzle.HoleRow = 1;
  puzzle.MotionY = 0;
  puzzle.StepSize = kSlideStep;
  window.Show();
}

}  // namespace tilvero
