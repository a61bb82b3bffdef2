#pragma once
// Where a slide frame can go straight to the screen, past the toolkit's
// backing store: the platform copies the face's pixels inside the window
// and puts up the strip the tile leaves (X11WindowFrames on an X server).

#include <QPoint>
#include <QRect>

class QImage;

namespace tilvero {

class ScreenFrames {
 public:
  virtual ~ScreenFrames() = default;
  // What a copy inside the window can read, in the window's pixels; the
  // rest of the window may lie beyond what the screen holds.
  virtual QRect RootInWindow() const = 0;
  // Copies `from` to `to`'s corner and puts `strip` (32-bit pixels) at
  // `stripAt`, all in the window's pixels, and sends it to be shown.
  virtual void Draw(const QRect& from, QPoint to, const QImage& strip, QPoint stripAt) = 0;
};

}  // namespace tilvero
