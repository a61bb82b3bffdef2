/*
 * Keeps a tile's pixel rectangle in step with its twips and draws the tile. The setters store
 * their value and leave the rest to Place, whose result tells the caller whether a redraw is due.
 */
#include "Tile.h"

#include "BlockPixels.h"
#include "WinRect.h"

namespace tilvero::windows {

bool Tile::SetLeft(float twips) {
  left_ = twips;
  return Place();
}
bool Tile::SetTop(float twips) {
  top_ = twips;
  return Place();
}
bool Tile::SetWidth(float twips) {
  width_ = twips;
  return Place();
}
bool Tile::SetHeight(float twips) {
  height_ = twips;
  return Place();
}

// The twips are stored even when the pixels stay the same, so moves smaller than a pixel add up.
bool Tile::Place() {
  const PixelRect placed = scale_->TilePixels(left_, top_, width_, height_);
  if (placed == pixels_) return false;
  pixels_ = placed;
  return true;
}

void Tile::Paint(HDC dc, const DibPicture& picture) const {
  if (!visible_ || pixels_.Empty()) return;
  RECT whole = ToRect(pixels_);
  DrawEdge(dc, &whole, EDGE_SUNKEN, BF_RECT);
  // A tile 100 pixels wide has 96 inside; at 4 or fewer nothing is left to fill.
  const PixelRect inner{pixels_.x + kBorder, pixels_.y + kBorder, pixels_.width - 2 * kBorder,
                        pixels_.height - 2 * kBorder};
  if (inner.Empty()) return;
  const int saved = SaveDC(dc);
  if (showsBlock_ && !picture.Empty()) {
    const BlockPixels placed = PlaceBlock(1.0, DevicePoint{}, inner, block_, {picture.Width(), picture.Height()});
    if (!placed.target.Empty()) {
      BitBlt(dc, placed.target.x, placed.target.y, placed.target.width, placed.target.height, picture.Surface(),
             placed.source.x, placed.source.y, SRCCOPY);
      // Keeps the fill below off the block just copied; RestoreDC lifts this clip again for the
      // next tile.
      ExcludeClipRect(dc, placed.target.x, placed.target.y, placed.target.Right(), placed.target.Bottom());
    }
  }
  const RECT rest = ToRect(inner);
  FillRect(dc, &rest, GetSysColorBrush(COLOR_BTNFACE));
  RestoreDC(dc, saved);
}

}  // namespace tilvero::windows
