#include "ScreenCapture.h"

#include <QGuiApplication>
#include <QScreen>

namespace tilvero {

namespace {

// Platforms whose screen grab returns what the user sees. Elsewhere (the
// offscreen and minimal platforms, for instance) a grab returns a blank
// picture of no screen at all, which would only look like a working capture.
bool GrabShowsTheScreen(const QString& platform) {
  return platform == QLatin1String("xcb") || platform == QLatin1String("windows") ||
         platform == QLatin1String("cocoa");
}

}  // namespace

QPixmap CaptureScreen(QScreen* screen) {
  if (screen == nullptr || !GrabShowsTheScreen(QGuiApplication::platformName())) return {};
  return screen->grabWindow(0);
}

}  // namespace tilvero
