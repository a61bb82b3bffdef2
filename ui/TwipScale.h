#pragma once
// Twips to pixels: 1440 twips to the inch, so a screen of D dots per inch
// has 1440 / D twips per pixel (15 at 96 DPI). Every control's twips become
// pixels by rounding to the nearest whole pixel, halves to even.

#include <QRect>

namespace tilvero {

class TwipScale {
 public:
  TwipScale(double dpiX, double dpiY);

  float TwipsPerPixelX() const { return twipsPerPixelX_; }
  float TwipsPerPixelY() const { return twipsPerPixelY_; }

  int PixelsX(double twips) const;
  int PixelsY(double twips) const;
  QRect Pixels(double left, double top, double width, double height) const;

 private:
  float twipsPerPixelX_;
  float twipsPerPixelY_;
};

}  // namespace tilvero
