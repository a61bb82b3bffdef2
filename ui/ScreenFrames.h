#pragma once
// Where a slide frame can go straight to the screen, past the toolkit's
// backing store: the platform copies the face's pixels inside the window
// and puts up what the copy cannot give, the strip the tile leaves and
// where it passes under a button (X11WindowFrames on an X server).

#include <QImage>
#include <QPoint>
#include <QRect>
#include <vector>

class QRegion;

namespace tilvero {

// Pixels painted for a frame (32-bit), and where they go in the window.
struct ScreenPiece {
  QImage image;
  QPoint at;
};

class ScreenFrames {
 public:
  virtual ~ScreenFrames() = default;
  // What a copy inside the window can read, in the window's pixels; the
  // rest of the window may lie beyond what the screen holds.
  virtual QRect RootInWindow() const = 0;
  // Copies onto each pixel p of `copiedTo` the pixel at p - `by`, then
  // puts up `pieces`, all in the window's pixels, and sends it to be shown.
  virtual void Draw(const QRegion& copiedTo, QPoint by, const std::vector<ScreenPiece>& pieces) = 0;
};

}  // namespace tilvero
