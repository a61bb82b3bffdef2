#pragma once
// Whether the desktop is a Wayland session. There no client may read the
// screen: a Wayland client gets nothing, and an X client on Xwayland sees
// only the other X clients (the rest of the screen is black). Only the
// desktop itself (KWin's screenshot, the desktop portal) shows what the
// user sees, and a Wayland client cannot place its own window either.

#include <QString>

namespace tilvero {

// What tells a Wayland session.
struct SessionSigns {
  QString platform;                      // the toolkit's platform: "wayland", "xcb", ...
  const char* waylandDisplay = nullptr;  // $WAYLAND_DISPLAY; null: unset
  const char* sessionType = nullptr;     // $XDG_SESSION_TYPE; null: unset
  bool xwayland = false;                 // the X server we talk to is Xwayland
};

// A Wayland client is in one; so is a program whose session names its
// Wayland display or says it is "wayland", and an X client whose X server
// is Xwayland, whatever the variables say (a program started without them
// sees the Xwayland root all the same).
bool InWaylandSession(const SessionSigns& signs);

// Whether an X server's RandR output is one of Xwayland's ("XWAYLAND0", ...).
bool IsXwaylandOutputName(const QString& name);

// The same, for this process: the toolkit's platform, its environment and,
// on X11, the X server asked (its XWAYLAND extension, its outputs' names).
// Needs the toolkit's application.
bool InWaylandSession();

}  // namespace tilvero
