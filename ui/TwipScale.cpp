#include "TwipScale.h"

#include "Checked.h"

namespace tilvero {

namespace {
constexpr double kTwipsPerInch = 1440.0;
constexpr double kFallbackDpi = 96.0;

float TwipsPerPixel(double dpi) {
  return static_cast<float>(kTwipsPerInch / (dpi > 0 ? dpi : kFallbackDpi));
}
}  // namespace

TwipScale::TwipScale(double dpiX, double dpiY) : twipsPerPixelX_(TwipsPerPixel(dpiX)), twipsPerPixelY_(TwipsPerPixel(dpiY)) {}

int TwipScale::PixelsX(double twips) const { return Round<int32_t>(twips / twipsPerPixelX_); }

int TwipScale::PixelsY(double twips) const { return Round<int32_t>(twips / twipsPerPixelY_); }

QRect TwipScale::Pixels(double left, double top, double width, double height) const {
  return {PixelsX(left), PixelsY(top), PixelsX(width), PixelsY(height)};
}

}  // namespace tilvero
