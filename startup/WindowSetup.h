#pragma once
// What start-up does to the window before it is shown: fits it to the
// screen, sizes and places the tiles in twips, tells each tile which block
// of the screen's picture it shows, hides the hole and shows the window.
// Then it hands the puzzle the window's tiles and shuffle controls.

#include <cstdint>

#include "PixelRect.h"
#include "ShuffleSwitch.h"
#include "TileSurface.h"

namespace tilvero {

class WindowSetup {
 public:
  virtual ~WindowSetup() = default;
  virtual void SetWidth(float twips) = 0;
  virtual void SetHeight(float twips) = 0;
  virtual void SetTileWidth(int16_t index, float twips) = 0;
  virtual void SetTileHeight(int16_t index, float twips) = 0;
  virtual void SetTileLeft(int16_t index, float twips) = 0;
  virtual void SetTileTop(int16_t index, float twips) = 0;
  // Where the tile lies now, in the window's pixels, border included. The
  // window's content starts a fixed margin up and left of the screen's
  // corner, so the screen's pixel (x, y) lies under the window's (x, y)
  // shifted by that margin, for every tile alike.
  virtual PixelRect TilePixels(int16_t index) const = 0;
  // The tile shows `block` of the screen's picture (in screen pixels) from
  // the top-left of its inside, cut at the tile's inner edges. Nothing
  // happens when there is no picture.
  virtual void ShowScreenBlock(int16_t index, PixelRect block) = 0;
  virtual void SetTileVisible(int16_t index, bool visible) = 0;
  virtual void Show() = 0;

  // What the puzzle drives once the window exists.
  virtual TileSurface& Tiles() = 0;
  virtual ShuffleSwitch& ShuffleControls() = 0;
};

}  // namespace tilvero
