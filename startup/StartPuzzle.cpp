#include "StartPuzzle.h"

#include <cmath>

#include "Checked.h"
#include "TilePositions.h"
#include "WindowLayout.h"

namespace tilvero {

namespace {

int16_t DrawGridSide(RandomSource& random) {
  return Add<int16_t>(Round<int16_t>(std::floor(random.Draw() * 5.0)), 4);
}

}  // namespace

void StartPuzzle(Puzzle& m, StartupPlatform& platform) {
  RandomSource& random = m.Random();
  random.Seed(platform.SecondsSinceMidnight());
  m.GridCols = DrawGridSide(random);
  m.GridRows = DrawGridSide(random);

  WindowSetup& window = platform.Window();
  m.BindWindow(window.Tiles(), window.ShuffleControls());
  window.SetWidth(platform.ScreenWidth() + layout::kWindowMargin);
  window.SetHeight(platform.ScreenHeight() + layout::kWindowMargin);
  m.TileWidth = Div(Round<int32_t>(platform.ScreenWidth()), m.GridCols);
  m.TileHeight = Div(Round<int32_t>(platform.ScreenHeight()), m.GridRows);

  const bool screenTaken = platform.CaptureScreen();

  for (int32_t k = 0; k < kTileCount; ++k) {
    const int16_t tile = TileIndex(k);
    const int32_t colSlot = Mod(k, m.GridCols);
    const int32_t rowSlot = Div(k, m.GridCols);
    window.SetTileWidth(tile, static_cast<float>(m.TileWidth));
    window.SetTileHeight(tile, static_cast<float>(m.TileHeight));
    window.SetTileLeft(tile, static_cast<float>(Mul(colSlot, m.TileWidth)));
    window.SetTileTop(tile, static_cast<float>(Mul(rowSlot, m.TileHeight)));
    // Each tile shows the block of the screen that lies under it, so that
    // every tile shows the screen at one common offset, wherever the grid's
    // lines fall between two pixels.
    if (k != 0 && screenTaken) window.ShowScreenBlock(tile, window.TilePixels(tile));
  }
  window.SetTileVisible(0, false);

  int32_t n = 0;
  for (int32_t r = 1; r <= m.GridRows; ++r) {
    for (int32_t c = 1; c <= m.GridCols; ++c) {
      m.Board(c, r) = Fit<int16_t>(n);
      n = Add<int32_t>(n, 1);
    }
  }

  m.Sliding = false;
  m.HoleCol = 1;
  m.HoleRow = 1;
  m.MotionY = 0;
  m.StepSize = 400;
  window.Show();
}

}  // namespace tilvero
