#include "BlockPixels.h"

#include <algorithm>
#include <cmath>

namespace tilvero {

namespace {

// The first device pixel right of or below `edge`. Where an edge runs
// through pixels' centres, they belong to the side right of or below it,
// as where a toolkit fills a rectangle with such edges.
int32_t DeviceEdge(double edge) { return static_cast<int32_t>(std::floor(edge + 0.5)); }

// A shift halfway between two whole shifts is rounded down.
int32_t NearestShift(double exact) { return static_cast<int32_t>(std::ceil(exact - 0.5)); }

PixelRect DeviceRect(double ratio, DevicePoint origin, const PixelRect& r) {
  const int32_t left = DeviceEdge(origin.x + r.x * ratio);
  const int32_t top = DeviceEdge(origin.y + r.y * ratio);
  const int32_t right = DeviceEdge(origin.x + r.Right() * ratio);
  const int32_t bottom = DeviceEdge(origin.y + r.Bottom() * ratio);
  return {left, top, right - left, bottom - top};
}

}  // namespace

BlockPixels PlaceBlock(double ratio, DevicePoint origin, const PixelRect& inner, const PixelRect& block,
                       PixelSize picture) {
  BlockPixels placed;
  placed.inside = DeviceRect(ratio, origin, inner);
  const PixelRect shown = DeviceRect(
      ratio, origin, {inner.x, inner.y, std::min(block.width, inner.width), std::min(block.height, inner.height)});
  // A picture pixel lies `exact` from the device pixel over it: the
  // block's corner in the picture, less the inner area's corner on the
  // device.
  const double exactX = block.x * ratio - (origin.x + inner.x * ratio);
  const double exactY = block.y * ratio - (origin.y + inner.y * ratio);
  const int32_t shiftX = NearestShift(exactX), shiftY = NearestShift(exactY);
  placed.target = shown.Intersected(PixelRect{-shiftX, -shiftY, picture.width, picture.height});
  placed.source = placed.target.Empty() ? PixelRect{} : placed.target.Translated(shiftX, shiftY);
  return placed;
}

}  // namespace tilvero
