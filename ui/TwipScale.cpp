/*
 * Turns twips into pixels by dividing by a whole number of twips per pixel, fixed for each axis at
 * construction. Positions round to the nearest pixel, while tile sizes round up.
 */
#include "TwipScale.h"

#include <algorithm>
#include <cmath>

#include "Checked.h"

namespace tilvero {

namespace {
constexpr double kTwipsPerInch = 1440.0;
constexpr double kFallbackDpi = 96.0;

int WholeTwipsPerPixel(double dpi) {
  // A DPI of zero or less counts as 96 and gives 15; 144 DPI gives 10. Above 2880 DPI the quotient
  // would round to 0, so the floor of 1 keeps later divisions valid.
  const double exact = kTwipsPerInch / (dpi > 0 ? dpi : kFallbackDpi);
  return std::max(1, static_cast<int>(std::lround(exact)));
}

// At 15 twips per pixel, 95 twips is 6.33 pixels and becomes 7, where rounding to nearest would
// give 6.
int RoundUp(double twips, int twipsPerPixel) { return Round<int32_t>(std::ceil(twips / twipsPerPixel)); }
}  // namespace

TwipScale::TwipScale(double dpiX, double dpiY)
    : twipsPerPixelX_(WholeTwipsPerPixel(dpiX)), twipsPerPixelY_(WholeTwipsPerPixel(dpiY)) {}

int TwipScale::PixelsX(double twips) const { return Round<int32_t>(twips / twipsPerPixelX_); }

int TwipScale::PixelsY(double twips) const { return Round<int32_t>(twips / twipsPerPixelY_); }

QRect TwipScale::Pixels(double left, double top, double width, double height) const {
  return {PixelsX(left), PixelsY(top), PixelsX(width), PixelsY(height)};
}

QRect TwipScale::TilePixels(double left, double top, double width, double height) const {
  return {PixelsX(left), PixelsY(top), RoundUp(width, twipsPerPixelX_), RoundUp(height, twipsPerPixelY_)};
}

}  // namespace tilvero
