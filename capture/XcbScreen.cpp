#include "XcbScreen.h"

#include <QRect>
#include <QScreen>
#include <QWindow>

#include "XcbReply.h"

namespace tilvero {

const xcb_screen_t* XcbScreenOf(xcb_connection_t* connection, QScreen* screen) {
  xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
  if (roots.rem == 0 || screen == nullptr) return nullptr;
  // One X screen, however many monitors: every QScreen lies on it.
  if (roots.rem == 1) return roots.data;

  // Qt tells no QScreen's root. A window Qt makes on the screen is a child
  // of that root, and the server names the root of any window; the window
  // is never shown.
  QWindow probe(screen);
  probe.setGeometry(QRect(screen->geometry().topLeft(), QSize(1, 1)));
  probe.create();
  xcb_generic_error_t* error = nullptr;
  const XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(
      connection, xcb_get_geometry(connection, static_cast<xcb_window_t>(probe.winId())), &error));
  const XcbReply<xcb_generic_error_t> freed(error);
  if (!geometry) return nullptr;
  for (; roots.rem > 0; xcb_screen_next(&roots)) {
    if (roots.data->root == geometry->root) return roots.data;
  }
  return nullptr;
}

}  // namespace tilvero
