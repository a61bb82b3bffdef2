#pragma once
// What the puzzle needs of the tiles on the window: read and set a tile's
// Left and Top by index. The window keeps positions as single-precision
// twips; the puzzle keeps them as 32-bit integers (see TilePositions.h).

#include <cstdint>

namespace tilvero {

// The window has 64 tiles, 0..63; tile 0 is the hidden hole tile.
inline constexpr int32_t kTileCount = 64;

class TileSurface {
 public:
  virtual ~TileSurface() = default;
  virtual float Left(int16_t index) const = 0;
  virtual float Top(int16_t index) const = 0;
  virtual void SetLeft(int16_t index, float twips) = 0;
  virtual void SetTop(int16_t index, float twips) = 0;
};

}  // namespace tilvero
