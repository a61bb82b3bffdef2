#pragma once
// Reading and writing tile positions across the float/integer boundary:
// reading rounds to nearest with halves to even, writing converts the
// integer back (exact at screen magnitudes). Tile indexes are checked
// against the window's kTileCount tiles.

#include <cstdint>

#include "Checked.h"
#include "TileSurface.h"

namespace tilvero {

inline int16_t TileIndex(int32_t index) {
  if (index < 0 || index >= kTileCount) RaiseNoSuchControl(index);
  return static_cast<int16_t>(index);
}

inline int32_t ReadLeft(const TileSurface& tiles, int32_t index) {
  return Round<int32_t>(tiles.Left(TileIndex(index)));
}
inline int32_t ReadTop(const TileSurface& tiles, int32_t index) { return Round<int32_t>(tiles.Top(TileIndex(index))); }
inline void WriteLeft(TileSurface& tiles, int32_t index, int32_t twips) {
  tiles.SetLeft(TileIndex(index), static_cast<float>(twips));
}
inline void WriteTop(TileSurface& tiles, int32_t index, int32_t twips) {
  tiles.SetTop(TileIndex(index), static_cast<float>(twips));
}

}  // namespace tilvero
