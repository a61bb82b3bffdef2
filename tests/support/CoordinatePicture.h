#pragma once
// The coordinate picture the session tests put on the desktop as its
// wallpaper: every pixel's colour tells where it lies (R = x & 255,
// G = y & 255, B = (x >> 8 & 15) | (y >> 8 & 15) << 4), so that a
// screenshot tells for each of its pixels which part of the desktop it
// shows.

#include <QImage>
#include <QPoint>
#include <QString>
#include <cstdio>

namespace tilvero::testing {

inline QRgb PositionColour(int x, int y) {
  return qRgb(x & 255, y & 255, ((x >> 8) & 15) | (((y >> 8) & 15) << 4));
}

// Where a colour of the coordinate picture lies in it.
inline QPoint PositionOf(QRgb c) { return {qRed(c) | (qBlue(c) & 15) << 8, qGreen(c) | (qBlue(c) >> 4) << 8}; }

inline bool IsWallpaper(QRgb c, int x, int y) { return (c & 0xFFFFFF) == (PositionColour(x, y) & 0xFFFFFF); }

// Writes the picture of W x H pixels as a PNG; the probes' exit status: 0
// written, 2 not.
inline int WritePicture(const char* out, int width, int height) {
  QImage picture(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < width; ++x) line[x] = PositionColour(x, y);
  }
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
