#pragma once
// Whether a window manager runs on this X11 display that can show a window
// full screen (the EWMH _NET_WM_STATE_FULLSCREEN state). Under one, the
// puzzle asks for full screen: a window manager keeps panels and docks
// above ordinary windows, and may move a window that reaches under them,
// but puts a full-screen window above them all.

class QScreen;

namespace tilvero {

// On the X screen that `screen` lies on.
bool X11WindowManagerOffersFullScreen(QScreen* screen);

}  // namespace tilvero
