#pragma once
// The X11 screen grab through shared memory: the X server writes the
// screen's pixels straight into a segment this process maps, instead of
// sending them down the socket. At 4K that is the difference between a
// quarter of a second and a few milliseconds of start-up.
//
// Returns a null image where shared memory cannot be used (a remote
// display, a server without the extension, an unusual pixel format); the
// caller then falls back to the toolkit's grab.

#include <QImage>

class QScreen;

namespace tilvero {

QImage GrabX11ScreenShared(QScreen* screen);

}  // namespace tilvero
