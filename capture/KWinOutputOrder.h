#pragma once
// KDE Plasma's first output. Plasma keeps its outputs in an order the user
// sets in its display settings; the first is where its panel and new
// windows go, what other desktops call the primary monitor. KWin tells the
// order to any client on its Wayland socket (the kde_output_order_v1
// global), and where each output lies through the outputs themselves.
// The question is asked on a connection of our own, opened and closed
// here, whatever platform the toolkit runs on (on Xwayland too).

#include <QByteArray>
#include <chrono>
#include <optional>

#include "DesktopOutput.h"

namespace tilvero {

// The first output in the order of the compositor whose Wayland socket is
// `socketPath`; none where the compositor has no such order, names an
// output it does not announce, breaks the protocol, or does not answer
// within `limit`.
std::optional<DesktopOutput> AskKWinForFirstOutput(const QByteArray& socketPath, std::chrono::milliseconds limit);

// The session's Wayland socket: $WAYLAND_DISPLAY, under $XDG_RUNTIME_DIR
// unless it is a path of its own; empty when the session names none.
QByteArray WaylandSocketPath();

}  // namespace tilvero
