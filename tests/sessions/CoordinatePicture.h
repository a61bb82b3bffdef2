#pragma once
// The coordinate picture the session tests put on the desktop as its
// wallpaper: the X driver's (xdriver/TestPicture.h), in which every pixel's
// colour tells where it lies, so that a screenshot tells for each of its
// pixels which part of the desktop it shows.

#include <QImage>
#include <QPoint>
#include <QString>
#include <cstdio>

#include "xdriver/TestPicture.h"

namespace tilvero::testing {

inline QRgb PositionColour(int x, int y) { return xdriver::CoordinateColour(x, y); }

// Where a colour of the coordinate picture lies in it.
inline QPoint PositionOf(QRgb c) { return xdriver::DecodeCoordinate(c); }

inline bool IsWallpaper(QRgb c, int x, int y) { return (c & 0xFFFFFF) == (PositionColour(x, y) & 0xFFFFFF); }

// Writes the picture of W x H pixels as a PNG, its top-left pixel the
// picture's `origin` (a second output shows the part right of the first);
// the probes' exit status: 0 written, 2 not.
inline int WritePicture(const char* out, int width, int height, QPoint origin = {}) {
  QImage picture = xdriver::CoordinatePicture(origin.x() + width, origin.y() + height);
  if (!origin.isNull()) picture = picture.copy(origin.x(), origin.y(), width, height);
  return picture.save(QString::fromLocal8Bit(out), "PNG") ? 0 : 2;
}

// A screenshot, one 32-bit pixel per screen pixel; null (and said) when it
// cannot be read.
inline QImage Load(const char* path) {
  QImage image(QString::fromLocal8Bit(path));
  if (image.isNull()) std::fprintf(stderr, "cannot read %s\n", path);
  return image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace tilvero::testing
