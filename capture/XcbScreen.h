#pragma once
// The X screen a QScreen lies on. An X server may run several X screens,
// each a desktop of its own with its own root window (DISPLAY=:0.1 names
// the second); Qt shows every monitor of every X screen as a QScreen.

#include <xcb/xcb.h>

class QScreen;

namespace tilvero {

// The X screen of `screen` on `connection`, Qt's own; null when there is
// none.
const xcb_screen_t* XcbScreenOf(xcb_connection_t* connection, QScreen* screen);

}  // namespace tilvero
