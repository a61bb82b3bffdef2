/*
 * Composes the surface and the tiles into one off-screen picture and answers which tile lies under
 * a point. DrawWhole makes the picture; until then Redraw and CopyTo do nothing. Later changes go
 * through Redraw, and CopyTo brings the result to the window.
 */
#include "TileBoard.h"

#include <utility>

namespace tilvero::windows {

namespace {

// Tile has no default constructor, so the array is built in one expression, with the index pack
// serving only to repeat Tile(scale).
template <size_t... k>
std::array<Tile, sizeof...(k)> MakeTiles(const TwipScale& scale, std::index_sequence<k...>) {
  return {(static_cast<void>(k), Tile(scale))...};
}

}  // namespace

TileBoard::TileBoard(const TwipScale& scale)
    : tiles_(MakeTiles(scale, std::make_index_sequence<kTileCount>())), surface_(scale) {}

void TileBoard::DrawWhole(PixelSize size) {
  picture_ = DibPicture(size.width, size.height);
  Redraw({0, 0, size.width, size.height});
}

void TileBoard::Redraw(const PixelRect& area) {
  if (picture_.Empty()) return;
  const PixelSize size{picture_.Width(), picture_.Height()};
  const PixelRect clipped = area.Intersected({0, 0, size.width, size.height});
  if (clipped.Empty()) return;
  HDC dc = picture_.Surface();
  const int saved = SaveDC(dc);
  // The surface and the tiles paint in full; this clip confines them to the area.
  IntersectClipRect(dc, clipped.x, clipped.y, clipped.Right(), clipped.Bottom());
  surface_.Paint(dc, size);
  // Painted from the last tile down so that tile 0 ends on top, matching TileAt, which searches
  // from 0 up.
  for (int k = kTileCount - 1; k >= 0; --k) {
    const Tile& tile = tiles_[static_cast<size_t>(k)];
    if (tile.Visible() && !tile.Pixels().Intersected(clipped).Empty()) tile.Paint(dc, screen_);
  }
  RestoreDC(dc, saved);
}

std::optional<int16_t> TileBoard::TileAt(POINT point) const {
  for (int k = 0; k < kTileCount; ++k) {
    const Tile& tile = tiles_[static_cast<size_t>(k)];
    const PixelRect at = tile.Pixels();
    // Right and bottom edges are exclusive, so tiles that touch share no pixel.
    if (tile.Visible() && point.x >= at.x && point.x < at.Right() && point.y >= at.y && point.y < at.Bottom()) {
      return static_cast<int16_t>(k);
    }
  }
  return std::nullopt;
}

void TileBoard::CopyTo(HDC dc, const RECT& area) const {
  if (picture_.Empty()) return;
  BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, picture_.Surface(), area.left,
         area.top, SRCCOPY);
}

}  // namespace tilvero::windows
