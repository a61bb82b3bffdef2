#pragma once
// The window's picture: its surface and the 64 tiles over it, kept in one
// picture of the window's size that every paint of the window copies from.
// A slide step redraws the moving tile's old and new places in it and no
// more, and the window shows each change whole: no tile is a window of its
// own, so none is placed, stacked or painted apart from the rest.

#include <windows.h>

#include <array>
#include <optional>

#include "GdiObjects.h"
#include "Puzzle.h"
#include "Tile.h"
#include "WindowSurface.h"

namespace tilvero::windows {

class TileBoard {
 public:
  explicit TileBoard(const TwipScale& scale);

  Tile& At(int16_t index) { return tiles_[static_cast<size_t>(index)]; }
  const Tile& At(int16_t index) const { return tiles_[static_cast<size_t>(index)]; }
  WindowSurface& Surface() { return surface_; }
  // The picture the tiles show their blocks of.
  void SetScreenPicture(DibPicture picture) { screen_ = std::move(picture); }

  // The board is drawn whole once its size is known, then kept up to date
  // area by area.
  void DrawWhole(PixelSize size);
  bool Drawn() const { return !picture_.Empty(); }
  // Redraws `area` (window pixels) from the back: the surface, then every
  // shown tile that meets it, tile 0 on top.
  void Redraw(const PixelRect& area);

  // The shown tile at `point` in window pixels, the topmost where tiles meet.
  std::optional<int16_t> TileAt(POINT point) const;

  // Copies `area` of the board to the window's `dc`.
  void CopyTo(HDC dc, const RECT& area) const;

 private:
  std::array<Tile, kTileCount> tiles_;
  WindowSurface surface_;
  DibPicture screen_;
  DibPicture picture_;
};

}  // namespace tilvero::windows
