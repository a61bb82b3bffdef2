#include "QtStartupPlatform.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTime>

#include "LargePageImage.h"
#include "StartupTrace.h"
#include "WaylandSession.h"
#if TILVERO_X11
#include "X11WindowManager.h"
#endif

namespace tilvero {

namespace {

// Full screen where the window cannot or should not be placed by us: in a
// Wayland session a window cannot place itself at all, and an X11 window
// manager keeps panels above a plain window.
Placement WindowPlacement() {
  if (InWaylandSession()) return Placement::FullScreen;
#if TILVERO_X11
  if (QGuiApplication::platformName() == QLatin1String("xcb") && X11WindowManagerOffersFullScreen()) {
    return Placement::FullScreen;
  }
#endif
  return Placement::Overhang;
}

double FramesPerSecond(QScreen* screen) {
  const double rate = screen != nullptr ? screen->refreshRate() : 0.0;
  return rate >= 20.0 && rate <= 500.0 ? rate : 60.0;
}

}  // namespace

QtStartupPlatform::QtStartupPlatform(Module1& module, QScreen* screen, Capture capture)
    : module_(module),
      screen_(screen),
      geometry_(screen != nullptr ? screen->geometry() : QRect(0, 0, 800, 600)),
      scale_(screen != nullptr ? screen->logicalDotsPerInchX() : 96.0,
             screen != nullptr ? screen->logicalDotsPerInchY() : 96.0),
      capture_(std::move(capture)) {}

QtStartupPlatform::~QtStartupPlatform() = default;

float QtStartupPlatform::SecondsSinceMidnight() {
  return static_cast<float>(QTime::currentTime().msecsSinceStartOfDay()) / 1000.0f;
}

float QtStartupPlatform::ScreenWidth() { return static_cast<float>(geometry_.width()) * scale_.TwipsPerPixelX(); }

float QtStartupPlatform::ScreenHeight() { return static_cast<float>(geometry_.height()) * scale_.TwipsPerPixelY(); }

StartupForm& QtStartupPlatform::Form1() {
  if (!form_) {
    form_ = std::make_unique<tilvero::Form1>(module_, scale_, geometry_, FramesPerSecond(screen_), WindowPlacement(),
                                           DecodeIntoLargePages);
    MarkStartup(StartupMark::WindowCreated);
  }
  return *form_;
}

// The screen is read once, before the window is ever shown, so the image
// never contains the puzzle itself.
int32_t QtStartupPlatform::GetDC(int32_t window) {
  if (window != kDesktopWindow) return 0;
  if (screenImage_.isNull() && capture_) screenImage_ = capture_(screen_);
  MarkStartup(StartupMark::ScreenCaptured);
  return screenImage_.isNull() ? 0 : kScreenDC;
}

int32_t QtStartupPlatform::BitBlt(int32_t destDC, int32_t x, int32_t y, int32_t width, int32_t height,
                                  int32_t sourceDC, int32_t sourceX, int32_t sourceY, int32_t rop) {
  if (sourceDC != kScreenDC || rop != SRCCOPY || x != 0 || y != 0 || !form_) return 0;
  Picture1Tile* tile = form_->TileForHdc(destDC);
  if (tile == nullptr || width <= 0 || height <= 0) return 0;
  tile->DrawScreenBlock(screenImage_, QRect(sourceX, sourceY, width, height));
  return 1;
}

}  // namespace tilvero
