#pragma once
// One tile: where it lies on the window, in twips as the puzzle sees it and
// in pixels as it is drawn, which block of the screen's picture it shows,
// and whether it is shown. A tile is no window of its own: the board draws
// it on the window's one picture, a sunken 3-D border round its block.

#include <windows.h>

#include <cstdint>

#include "GdiObjects.h"
#include "PixelRect.h"
#include "TwipScale.h"

namespace tilvero::windows {

class Tile {
 public:
  explicit Tile(const TwipScale& scale) : scale_(&scale) {}

  // Position and size in twips. Each setter tells whether the tile's
  // pixels changed, so that the board redraws only what moved.
  float Left() const { return left_; }
  float Top() const { return top_; }
  bool SetLeft(float twips);
  bool SetTop(float twips);
  bool SetWidth(float twips);
  bool SetHeight(float twips);
  // Where the tile lies on the window, border included.
  PixelRect Pixels() const { return pixels_; }

  bool Visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }

  // The tile shows `block` of the screen's picture (screen pixels) from the
  // top-left of its inside, cut at its inner edges.
  void ShowBlock(const PixelRect& block) {
    block_ = block;
    showsBlock_ = true;
  }

  // Draws the tile at its place on `dc`: the border, then its block of
  // `picture` where the block lies in it, and the tile's background colour
  // on the rest of its inside. Each pixel is painted once.
  void Paint(HDC dc, const DibPicture& picture) const;

  static constexpr int kBorder = 2;  // the sunken border's width in pixels

 private:
  bool Place();

  const TwipScale* scale_;
  float left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  PixelRect pixels_;
  PixelRect block_;
  bool showsBlock_ = false;
  bool visible_ = true;
};

}  // namespace tilvero::windows
