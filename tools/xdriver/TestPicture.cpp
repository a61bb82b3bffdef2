/*
 * Stores a pixel's position in its colour, exact for coordinates 0 to 4095, so that
 * DecodeCoordinate can recover it: (300, 5) becomes red 44, green 5, blue 1, and 44 | (1 << 8) is
 * 300 again.
 */
#include "xdriver/TestPicture.h"

namespace tilvero::xdriver {

QRgb CoordinateColour(int x, int y) {
  const int blue = ((x >> 8) & 15) | (((y >> 8) & 15) << 4);
  return qRgb(x & 255, y & 255, blue);
}

QPoint DecodeCoordinate(QRgb colour) {
  const int blue = qBlue(colour);
  return QPoint(qRed(colour) | ((blue & 15) << 8), qGreen(colour) | ((blue >> 4) << 8));
}

QImage CoordinatePicture(int width, int height) {
  QImage picture(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < width; ++x) line[x] = CoordinateColour(x, y);
  }
  return picture;
}

}  // namespace tilvero::xdriver
