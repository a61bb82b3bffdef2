/*
 * Divides twips by a whole number of twips per pixel, fixed for each axis at construction.
 * Positions round to nearest, tile sizes round up.
 */
#include "TwipScale.h"

#include <algorithm>
#include <cmath>

#include "Checked.h"

namespace tilvero {

namespace {
constexpr double kTwipsPerInch = 1440.0;
constexpr double kFallbackDpi = 96.0;

int32_t WholeTwipsPerPixel(double dpi) {
  // An unusable DPI, zero or negative, counts as 96 and gives 15.
  const double exact = kTwipsPerInch / (dpi > 0 ? dpi : kFallbackDpi);
  // Above 2880 DPI the quotient rounds to 0, which would then be divided by.
  return std::max(int32_t{1}, static_cast<int32_t>(std::lround(exact)));
}

// At 15 twips per pixel, 100 twips are 6.67 pixels and become 7.
int32_t RoundUp(double twips, int32_t twipsPerPixel) { return Round<int32_t>(std::ceil(twips / twipsPerPixel)); }
}  // namespace

TwipScale::TwipScale(double dpiX, double dpiY)
    : twipsPerPixelX_(WholeTwipsPerPixel(dpiX)), twipsPerPixelY_(WholeTwipsPerPixel(dpiY)) {}

int32_t TwipScale::PixelsX(double twips) const { return Round<int32_t>(twips / twipsPerPixelX_); }

int32_t TwipScale::PixelsY(double twips) const { return Round<int32_t>(twips / twipsPerPixelY_); }

PixelRect TwipScale::Pixels(double left, double top, double width, double height) const {
  return {PixelsX(left), PixelsY(top), PixelsX(width), PixelsY(height)};
}

PixelRect TwipScale::TilePixels(double left, double top, double width, double height) const {
  return {PixelsX(left), PixelsY(top), RoundUp(width, twipsPerPixelX_), RoundUp(height, twipsPerPixelY_)};
}

}  // namespace tilvero
