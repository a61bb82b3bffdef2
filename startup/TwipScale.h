#pragma once
// Twips to pixels: 1440 twips to the inch. A screen of D dots per inch has
// 1440 / D twips per pixel, which we hold as the nearest whole number (at
// least 1): 15 at 96 DPI, 12 at 120, 10 at 144, exactly; 9 at 168, 8 at
// 192, 13 at 110. Controls come out a few percent smaller than exact at
// such DPIs, which nobody sees.
//
// A control's left and top, width and height each become pixels by
// rounding to the nearest whole pixel, halves to even. A tile's size is
// rounded up instead (TilePixels): then two tiles side by side in twips
// meet or overlap by a pixel on the screen, and no line of the window
// shows between them, wherever their edge falls between two pixels.

#include <cstdint>

#include "PixelRect.h"
#include "WindowLayout.h"

namespace tilvero {

class TwipScale {
 public:
  TwipScale(double dpiX, double dpiY);

  float TwipsPerPixelX() const { return static_cast<float>(twipsPerPixelX_); }
  float TwipsPerPixelY() const { return static_cast<float>(twipsPerPixelY_); }

  int32_t PixelsX(double twips) const;
  int32_t PixelsY(double twips) const;
  PixelRect Pixels(double left, double top, double width, double height) const;
  // A control of the window's design, placed in twips.
  PixelRect Pixels(const layout::TwipRect& r) const { return Pixels(r.left, r.top, r.width, r.height); }
  PixelRect TilePixels(double left, double top, double width, double height) const;

 private:
  int32_t twipsPerPixelX_;
  int32_t twipsPerPixelY_;
};

}  // namespace tilvero
