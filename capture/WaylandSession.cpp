/*
 * Collects the signs of a Wayland session from the running process, then judges them in an
 * overload that works on the passed signs alone. One sign is enough for a yes. The X server is
 * asked only when the toolkit runs on xcb, first for its extension and then, failing that, through
 * the screens' names.
 */
#include "WaylandSession.h"

#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>
#include <cstring>

#if TILVERO_X11
#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>

#include "XcbReply.h"
#endif

namespace tilvero {

namespace {

#if TILVERO_X11
// Newer Xwayland servers name themselves by an extension of their own;
// older ones only by their RandR outputs' names, which Qt gives its screens.
bool XServerIsXwayland() {
  auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  if (connection == nullptr) return false;
  static constexpr char kExtension[] = "XWAYLAND";
  // The length leaves out the terminating null: 9 - 1 = 8 characters. The reply is waited for, so
  // this costs a round trip to the server.
  const XcbReply<xcb_query_extension_reply_t> extension(xcb_query_extension_reply(
      connection, xcb_query_extension(connection, sizeof kExtension - 1, kExtension), nullptr));
  if (extension && extension->present) return true;
  for (const QScreen* screen : QGuiApplication::screens()) {
    if (IsXwaylandOutputName(screen->name())) return true;
  }
  return false;
}
#endif

}  // namespace

bool InWaylandSession(const SessionSigns& signs) {
  if (signs.platform.startsWith(QLatin1String("wayland"))) return true;
  // A variable set to an empty string counts as unset.
  if (signs.waylandDisplay != nullptr && *signs.waylandDisplay != '\0') return true;
  if (signs.sessionType != nullptr && std::strcmp(signs.sessionType, "wayland") == 0) return true;
  return signs.xwayland;
}

bool IsXwaylandOutputName(const QString& name) { return name.startsWith(QLatin1String("XWAYLAND")); }

bool InWaylandSession() {
  // In a build without X11 the xwayland sign keeps its default, false.
  SessionSigns signs;
  signs.platform = QGuiApplication::platformName();
  signs.waylandDisplay = std::getenv("WAYLAND_DISPLAY");
  signs.sessionType = std::getenv("XDG_SESSION_TYPE");
#if TILVERO_X11
  signs.xwayland = signs.platform == QLatin1String("xcb") && XServerIsXwayland();
#endif
  return InWaylandSession(signs);
}

}  // namespace tilvero
