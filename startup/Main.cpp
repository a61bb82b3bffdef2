/*
 * Lays the grid over the screen and turns it into the puzzle's start position. The two random
 * sides come first, because tile sizes, slots and board numbers are all worked out from them. The
 * screen is copied into the tiles while the form is still to be shown, so the puzzle is not in its
 * own picture.
 */
#include "Main.h"

#include <cmath>

#include "Checked.h"
#include "TilePositions.h"
#include "WindowLayout.h"

namespace tilvero {

namespace {

int16_t DrawGridSide(RandomSource& random) {
  // A draw of 0.5 gives floor(2.5) = 2 and a side of 6; draws from 0 up to 1 give 4 to 8.
  return Add<int16_t>(Round<int16_t>(std::floor(random.Rnd() * 5.0)), 4);
}

}  // namespace

void Main(Module1& m, StartupPlatform& platform) {
  RandomSource& random = m.Random();
  random.Randomize(platform.SecondsSinceMidnight());
  m.GridCols = DrawGridSide(random);
  m.GridRows = DrawGridSide(random);

  StartupForm& form = platform.Form1();
  m.BindWindow(form.Tiles(), form.ShuffleControls());
  form.SetWidth(platform.ScreenWidth() + layout::kWindowMargin);
  form.SetHeight(platform.ScreenHeight() + layout::kWindowMargin);
  m.TileWidth = Div(Round<int32_t>(platform.ScreenWidth()), m.GridCols);
  m.TileHeight = Div(Round<int32_t>(platform.ScreenHeight()), m.GridRows);

  m.ScreenDC = platform.GetDC(platform.GetDesktopWindow());

  for (int32_t k = 0; k < kTileCount; ++k) {
    const int16_t tile = TileIndex(k);
    const int32_t colSlot = Mod(k, m.GridCols);
    const int32_t rowSlot = Div(k, m.GridCols);
    form.SetTileWidth(tile, static_cast<float>(m.TileWidth));
    form.SetTileHeight(tile, static_cast<float>(m.TileHeight));
    form.SetTileLeft(tile, static_cast<float>(Mul(colSlot, m.TileWidth)));
    form.SetTileTop(tile, static_cast<float>(Mul(rowSlot, m.TileHeight)));
    if (k != 0) {
      const int32_t hdc = form.TileHdc(tile);
      const int32_t tilePixelWidth = Div(m.TileWidth, Round<int32_t>(platform.TwipsPerPixelX()));
      const int32_t tilePixelHeight = Div(m.TileHeight, Round<int32_t>(platform.TwipsPerPixelY()));
      // The source corner is a whole number of tile blocks from the screen's corner, so
      // neighbouring blocks meet without gap or overlap.
      platform.BitBlt(hdc, 0, 0, tilePixelWidth, tilePixelHeight, m.ScreenDC, Mul(tilePixelWidth, colSlot),
                      Mul(tilePixelHeight, rowSlot), SRCCOPY);
    }
  }
  form.SetTileVisible(0, false);

  int32_t n = 0;
  for (int32_t r = 1; r <= m.GridRows; ++r) {
    for (int32_t c = 1; c <= m.GridCols; ++c) {
      // Row by row from 0, as the slots above: with five columns, cell (1, 2) holds 5.
      m.Board(c, r) = Fit<int16_t>(n);
      n = Add<int32_t>(n, 1);
    }
  }

  m.MotionX = IdleMark;
  m.HoleCol = 1;
  m.HoleRow = 1;
  m.MotionY = 0;
  m.StepSize = 400;
  form.Show();
}

}  // namespace tilvero
