#include "QtStartupPlatform.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTime>

#include "FrameSchedule.h"
#include "LargePageImage.h"
#include "StartupTrace.h"
#include "WaylandSession.h"
#include "WindowSystemWarmUp.h"
#if TILVERO_X11
#include "X11WindowManager.h"
#endif

namespace tilvero {

namespace {

// Full screen where the window cannot or should not be placed by us: in a
// Wayland session a window cannot place itself at all, and an X11 window
// manager keeps panels above a plain window.
Placement WindowPlacement(QScreen* screen) {
  if (InWaylandSession()) return Placement::FullScreen;
#if TILVERO_X11
  if (QGuiApplication::platformName() == QLatin1String("xcb") && X11WindowManagerOffersFullScreen(screen)) {
    return Placement::FullScreen;
  }
#endif
  return Placement::Overhang;
}

}  // namespace

QtStartupPlatform::QtStartupPlatform(Puzzle& puzzle, QScreen* screen, Capture capture)
    : puzzle_(puzzle),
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

WindowSetup& QtStartupPlatform::Window() {
  if (!window_) {
    const double framesPerSecond = FrameSchedule::DisplayRate(screen_ != nullptr ? screen_->refreshRate() : 0.0);
    window_ = std::make_unique<tilvero::PuzzleWindow>(puzzle_, scale_, geometry_, framesPerSecond,
                                                      WindowPlacement(screen_), DecodeIntoLargePages);
    // Full screen on Wayland goes to the output of the window's screen.
    if (screen_ != nullptr) window_->setScreen(screen_);
    MarkStartup(StartupMark::WindowCreated);
  }
  return *window_;
}

// The screen is read once, before the window is ever shown, so the
// picture never contains the puzzle itself.
bool QtStartupPlatform::CaptureScreen() {
  if (screenImage_.isNull() && capture_) {
    // Where the picture takes the desktop seconds, the window's show is
    // prepared meanwhile.
    WarmUpWindowSystem();
    screenImage_ = capture_(screen_);
  }
  MarkStartup(StartupMark::ScreenCaptured);
  if (screenImage_.isNull()) return false;
  static_cast<void>(Window());
  window_->SetScreenPicture(screenImage_);
  return true;
}

}  // namespace tilvero
