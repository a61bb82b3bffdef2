#include "ScreenCapture.h"

#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <utility>

#include "WaylandSession.h"
#if TILVERO_PORTAL_CAPTURE
#include "KWinScreenshot.h"
#include "ScreenshotBounds.h"
#include "ScreenshotPng.h"
#endif
#if TILVERO_X11_SHM_CAPTURE
#include "X11ScreenGrab.h"
#endif

namespace tilvero {

namespace {

CaptureHooks hooks;

// Every screen, in device pixels: the size of the desktop's picture.
[[maybe_unused]] QSize DesktopInDevicePixels(const QScreen* screen) {
  return screen->virtualSize() * screen->devicePixelRatio();
}

// Platforms whose screen grab returns what the user sees. Elsewhere (the
// offscreen and minimal platforms, for instance) a grab returns a blank
// picture of no screen at all, which would only look like a working capture.
bool GrabShowsTheScreen(const QString& platform) {
  return platform == QLatin1String("xcb") || platform == QLatin1String("cocoa");
}

// The X server's screen through shared memory; null where it cannot be used.
QPixmap GrabX11Shared(QScreen* screen, CaptureWay& way) {
#if TILVERO_X11_SHM_CAPTURE
  SharedGrabOptions options;
  options.segmentIdsOnly = hooks.segmentIdsOnly;
  SharedSegment segment = SharedSegment::FileDescriptor;
  QImage shared = GrabX11ScreenShared(screen, options, &segment);
  if (shared.isNull()) return {};
  way = segment == SharedSegment::FileDescriptor ? CaptureWay::SharedMemoryFd : CaptureWay::SharedMemorySegmentId;
  return QPixmap::fromImage(std::move(shared), Qt::NoFormatConversion);
#else
  (void)screen;
  (void)way;
  return {};
#endif
}

// The desktop's own picture, cut to this screen; null where the desktop
// gives none.
QPixmap FromDesktop(QScreen* screen, CaptureWay& way) {
#if TILVERO_PORTAL_CAPTURE
  SetDesktopSizeForScreenshots(DesktopInDevicePixels(screen));
  return ScreenFromDesktopPicture(TakeWaylandDesktopPicture(PortalPatience(), &way), screen->geometry(),
                                  screen->virtualGeometry());
#else
  (void)screen;
  (void)way;
  return {};
#endif
}

QPixmap GrabWithToolkit(QScreen* screen, CaptureWay& way) {
  way = CaptureWay::Toolkit;
  return screen->grabWindow(0);
}

// The ways of taking the screen's picture, in the order they are tried.
QPixmap TakePicture(QScreen* screen, CaptureWay& way) {
  const QString platform = QGuiApplication::platformName();
  // GNOME, KDE Plasma, sway and other wlroots desktops, with Qt on Wayland
  // or on their Xwayland: KWin's own picture, else the desktop portal's,
  // else plain tiles (an X grab of Xwayland's root is black).
  if (InWaylandSession()) return FromDesktop(screen, way);
  // X11: the server's shared memory, else the toolkit's grab.
  if (platform == QLatin1String("xcb")) {
    if (QPixmap shared = GrabX11Shared(screen, way); !shared.isNull()) return shared;
  }
  // Elsewhere, the toolkit's grab where it shows the screen. The offscreen
  // and minimal platforms show none: plain tiles.
  return GrabShowsTheScreen(platform) ? GrabWithToolkit(screen, way) : QPixmap();
}

}  // namespace

QImage TakeWaylandDesktopPicture(const PortalPatience& patience, CaptureWay* way, bool* needsUser) {
  QImage picture;
  CaptureWay from = CaptureWay::None;
  if (needsUser != nullptr) *needsUser = false;
#if TILVERO_PORTAL_CAPTURE
  picture = TakeKWinScreenshot(patience.answer);
  from = CaptureWay::KWin;
  if (picture.isNull()) {
    picture = TakePortalScreenshot(patience, needsUser);
    from = CaptureWay::Portal;
  }
#else
  (void)patience;
#endif
  if (way != nullptr) *way = picture.isNull() ? CaptureWay::None : from;
  return picture;
}

void SetCaptureHooks(const CaptureHooks& newHooks) { hooks = newHooks; }

bool AwaitLateDesktopPictures(std::chrono::milliseconds limit) {
#if TILVERO_PORTAL_CAPTURE
  return AwaitLateScreenshotAnswers(limit);
#else
  (void)limit;
  return true;
#endif
}

QPixmap CaptureScreen(QScreen* screen) {
  if (screen == nullptr) return {};
  CaptureWay way = CaptureWay::None;
  QPixmap picture = TakePicture(screen, way);
  if (picture.isNull()) way = CaptureWay::None;
  if (hooks.noteWay != nullptr) hooks.noteWay(way);
  return picture;
}

// The desktop's answer, taken on a thread of its own.
struct ScreenPictureInAdvance::Request {
  std::unique_ptr<QThread> answer;
  QImage picture;
  CaptureWay way = CaptureWay::None;
  bool needsUser = false;

  void Wait() {
    answer->wait();
#if TILVERO_PORTAL_CAPTURE
    ExpectScreenshotSize({});  // gives back memory no decode took
#endif
  }
};

ScreenPictureInAdvance::ScreenPictureInAdvance(QScreen* screen) {
#if TILVERO_PORTAL_CAPTURE
  if (screen == nullptr || !InWaylandSession()) return;
  // The desktop's picture shows every screen, in device pixels.
  const QSize desktop = DesktopInDevicePixels(screen);
  ExpectScreenshotSize(desktop);
  SetDesktopSizeForScreenshots(desktop);
  request_ = std::make_unique<Request>();
  Request* request = request_.get();
  request->answer.reset(QThread::create([request] {
    request->picture = TakeWaylandDesktopPicture(PortalPatience(), &request->way, &request->needsUser);
  }));
  request->answer->start();
#else
  (void)screen;
#endif
}

ScreenPictureInAdvance::~ScreenPictureInAdvance() {
  if (request_) request_->Wait();
}

QPixmap ScreenPictureInAdvance::Take(QScreen* screen) {
  if (!request_ || screen == nullptr) return CaptureScreen(screen);
  request_->Wait();
  if (request_->needsUser) return CaptureScreen(screen);
  CaptureWay way = request_->way;
  QPixmap picture = ScreenFromDesktopPicture(std::exchange(request_->picture, QImage()), screen->geometry(),
                                             screen->virtualGeometry());
  if (picture.isNull()) way = CaptureWay::None;
  if (hooks.noteWay != nullptr) hooks.noteWay(way);
  return picture;
}

}  // namespace tilvero
