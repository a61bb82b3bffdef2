#pragma once
// Rectangles, sizes and points of whole pixels: where a tile lies on the
// window, which block of the screen's picture it shows, the picture's size.

#include <algorithm>
#include <cstdint>

namespace tilvero {

struct PixelSize {
  int32_t width = 0;
  int32_t height = 0;

  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

struct PixelRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;

  bool Empty() const { return width <= 0 || height <= 0; }
  int32_t Right() const { return x + width; }  // one past the last column
  int32_t Bottom() const { return y + height; }
  PixelSize Size() const { return {width, height}; }
  PixelRect Translated(int32_t dx, int32_t dy) const { return {x + dx, y + dy, width, height}; }
  // The pixels both cover; an empty rectangle where they do not meet.
  PixelRect Intersected(const PixelRect& other) const {
    const int32_t left = std::max(x, other.x), top = std::max(y, other.y);
    const int32_t right = std::min(Right(), other.Right()), bottom = std::min(Bottom(), other.Bottom());
    if (right <= left || bottom <= top) return {};
    return {left, top, right - left, bottom - top};
  }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

}  // namespace tilvero
