#pragma once
// An output as the desktop names it: by its connector ("DP-1"), which the
// toolkit's screens carry on Wayland, and by its corner on the desktop,
// which identifies it on Xwayland too, whose outputs have names of their own.

#include <QPoint>
#include <QString>

namespace tilvero {

struct DesktopOutput {
  QString name;
  QPoint topLeft;
};

}  // namespace tilvero
