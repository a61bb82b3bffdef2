#pragma once
// A puzzle started on the real Qt window, on whatever screen the platform
// offers, with a scripted grid and a capture the test chooses.

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include "FakeWindow.h"
#include "PuzzleWindow.h"
#include "StartPuzzle.h"
#include "QtStartupPlatform.h"

namespace tilvero::testing {

struct QtPuzzle {
  explicit QtPuzzle(int cols, int rows, QtStartupPlatform::Capture capture = {})
      : puzzle(random), platform(puzzle, QGuiApplication::primaryScreen(), std::move(capture)) {
    random.Push(DrawForSide(cols));
    random.Push(DrawForSide(rows));
    random.ContinueWithSeed(1);
    StartPuzzle(puzzle, platform);
  }
  PuzzleWindow& Window() { return *platform.CreatedWindow(); }

  ScriptedRandom random;
  Puzzle puzzle;
  QtStartupPlatform platform;
};

// A picture in which every pixel says where it is: red and green carry the
// low bits of x and y, blue the high bits of both.
inline QImage PositionPicture(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) line[x] = qRgb(x & 255, y & 255, ((x >> 8) & 15) | (((y >> 8) & 15) << 4));
  }
  return image;
}

inline QPoint PositionOf(QRgb pixel) {
  return {qRed(pixel) | ((qBlue(pixel) & 15) << 8), qGreen(pixel) | ((qBlue(pixel) >> 4) << 8)};
}

}  // namespace tilvero::testing
