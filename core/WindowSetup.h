#pragma once
// What start-up does to the window before it is shown: fits it to the
// screen, sizes and places the tiles in twips, fills them, hides the hole
// and shows the window. Then it hands the puzzle the window's tiles and
// shuffle controls.

#include <cstdint>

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
  // A tile's drawing surface: its inner area at its current size.
  virtual int32_t TileHdc(int16_t index) = 0;
  virtual void SetTileVisible(int16_t index, bool visible) = 0;
  virtual void Show() = 0;

  // What the puzzle drives once the window exists.
  virtual TileSurface& Tiles() = 0;
  virtual ShuffleSwitch& ShuffleControls() = 0;
};

}  // namespace tilvero
