#pragma once
// Slide frames drawn on an X server straight into the window: the face's
// pixels copied on the server from where they stand to where they go, and
// the strip the tile leaves sent up (with the buttons it passes under), in
// one flush. Nothing of the toolkit's backing store is moved, painted or
// shown, and the server moves the pixels once instead of through the
// backing store's pixmap.
//
// A copy inside a window reads what the window shows: what lies beyond the
// root window (the window overhangs the screen) cannot be read, and the
// caller sends that part up with the strip (RootInWindow).

#include <QPoint>
#include <QRect>
#include <cstdint>
#include <memory>

#include "ScreenFrames.h"

class QWidget;

namespace tilvero {

class X11WindowFrames : public ScreenFrames {
 public:
  // Frames for `window`, whose native window has been made; nullptr where
  // the program does not draw on an X server, where the window's pixels are
  // scaled, or where they are not 32-bit words in this machine's byte
  // order, the layout of the toolkit's images.
  static std::unique_ptr<X11WindowFrames> ForWindow(QWidget& window);
  ~X11WindowFrames() override;
  X11WindowFrames(const X11WindowFrames&) = delete;
  X11WindowFrames& operator=(const X11WindowFrames&) = delete;

  // The root window: what lies beyond it cannot be read.
  QRect RootInWindow() const override;
  void Draw(const QRegion& copiedTo, QPoint by, const std::vector<ScreenPiece>& pieces) override;

 private:
  void Put(const ScreenPiece& piece);

  X11WindowFrames(QWidget& window, void* connection, uint32_t id, uint8_t depth);

  QWidget& window_;
  void* connection_;  // xcb_connection_t, the toolkit's own
  uint32_t id_;
  uint8_t depth_;
  uint32_t gc_ = 0;
  QRect root_;  // the root window, in screen pixels
};

}  // namespace tilvero
