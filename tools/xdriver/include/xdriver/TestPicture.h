#pragma once
// A screen picture in which every pixel tells where it came from:
//   red = x & 255, green = y & 255, blue = (x >> 8 & 15) | (y >> 8 & 15) << 4.
// Any pixel of a screenshot that shows a copy of it can be decoded to the
// screen position it was copied from (for screens up to 4096 x 4096).

#include <QImage>
#include <QPoint>
#include <QRgb>

namespace tilvero::xdriver {

QRgb CoordinateColour(int x, int y);
QPoint DecodeCoordinate(QRgb colour);
QImage CoordinatePicture(int width, int height);

}  // namespace tilvero::xdriver
