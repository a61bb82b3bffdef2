#pragma once
// A rectangle of whole pixels: where a tile lies on the window, or which
// block of the screen's picture it shows.

#include <cstdint>

namespace tilvero {

struct PixelRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;

  bool Empty() const { return width <= 0 || height <= 0; }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

}  // namespace tilvero
