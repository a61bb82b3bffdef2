#include "BlockPixels.h"

#include <cmath>

namespace tilvero {

namespace {

// The first device pixel right of or below `edge`. Where an edge runs
// through pixels' centres, they belong to the side right of or below it,
// as where Qt fills a rectangle with such edges.
int DeviceEdge(double edge) { return static_cast<int>(std::floor(edge + 0.5)); }

// A shift halfway between two whole shifts is rounded down.
int NearestShift(double exact) { return static_cast<int>(std::ceil(exact - 0.5)); }

QRect DeviceRect(double ratio, QPointF origin, const QRect& r) {
  const int left = DeviceEdge(origin.x() + r.x() * ratio);
  const int top = DeviceEdge(origin.y() + r.y() * ratio);
  const int right = DeviceEdge(origin.x() + (r.x() + r.width()) * ratio);
  const int bottom = DeviceEdge(origin.y() + (r.y() + r.height()) * ratio);
  return QRect(left, top, right - left, bottom - top);
}

}  // namespace

BlockPixels PlaceBlock(double ratio, QPointF origin, const QRect& inner, const QRect& block, const QSize& picture) {
  BlockPixels placed;
  placed.inside = DeviceRect(ratio, origin, inner);
  const QRect shown = DeviceRect(ratio, origin, QRect(inner.topLeft(), block.size().boundedTo(inner.size())));
  // A picture pixel lies `exact` from the device pixel over it: the
  // block's corner in the picture, less the inner area's corner on the
  // device.
  const double exactX = block.x() * ratio - (origin.x() + inner.x() * ratio);
  const double exactY = block.y() * ratio - (origin.y() + inner.y() * ratio);
  const QPoint shift(NearestShift(exactX), NearestShift(exactY));
  placed.target = shown.intersected(QRect(QPoint(0, 0), picture).translated(-shift));
  placed.source = placed.target.translated(shift);
  return placed;
}

}  // namespace tilvero
