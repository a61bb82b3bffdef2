#pragma once
// Whether the desktop is a Wayland session. There no client may read the
// screen: a Wayland client gets nothing, and an X client on XWayland sees
// only the other X clients (the rest of the screen is black). Only the
// desktop's portal shows what the user sees.

namespace tilvero {

// A Wayland session names its display (`waylandDisplay`, $WAYLAND_DISPLAY,
// not empty) or says what it is (`sessionType`, $XDG_SESSION_TYPE,
// "wayland"). Either may be null.
bool InWaylandSession(const char* waylandDisplay, const char* sessionType);

// The same, for this process's environment.
bool InWaylandSession();

}  // namespace tilvero
