#include "X11WindowManager.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstring>
#include <optional>
#include <vector>

#include "XcbReply.h"
#include "XcbScreen.h"

namespace tilvero {

namespace {

// Errors are ours to free: passed a null pointer, xcb would hand them to
// Qt's event loop, which logs them.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  xcb_generic_error_t* error = nullptr;
  const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(std::strlen(name)), name), &error));
  const XcbReply<xcb_generic_error_t> freed(error);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The 32-bit values of `property` on `window`, when it is set with `type`.
std::optional<std::vector<uint32_t>> Values(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                            xcb_atom_t type) {
  if (property == XCB_ATOM_NONE) return std::nullopt;
  // The window named on the root may have gone (BadWindow).
  xcb_generic_error_t* error = nullptr;
  const XcbReply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 4096), &error));
  const XcbReply<xcb_generic_error_t> freed(error);
  if (!reply || reply->type != type || reply->format != 32) return std::nullopt;
  const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  return std::vector<uint32_t>(data, data + count);
}

}  // namespace

bool X11WindowManagerOffersFullScreen(QScreen* on) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr) return false;
  xcb_connection_t* connection = x11->connection();
  // A window manager manages the X screens it was started on, each through
  // that screen's root window.
  const xcb_screen_t* screen = XcbScreenOf(connection, on);
  if (screen == nullptr) return false;

  // A running EWMH window manager names a window of its own on the root
  // window, and that window names itself: a stale name left by a window
  // manager that has gone does not.
  const xcb_atom_t check = Atom(connection, "_NET_SUPPORTING_WM_CHECK");
  const auto onRoot = Values(connection, screen->root, check, XCB_ATOM_WINDOW);
  if (!onRoot || onRoot->empty()) return false;
  const auto onItself = Values(connection, (*onRoot)[0], check, XCB_ATOM_WINDOW);
  if (!onItself || onItself->empty() || (*onItself)[0] != (*onRoot)[0]) return false;

  const xcb_atom_t fullScreen = Atom(connection, "_NET_WM_STATE_FULLSCREEN");
  const auto supported = Values(connection, screen->root, Atom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
  if (!supported || fullScreen == XCB_ATOM_NONE) return false;
  for (const uint32_t atom : *supported) {
    if (atom == fullScreen) return true;
  }
  return false;
}

}  // namespace tilvero
