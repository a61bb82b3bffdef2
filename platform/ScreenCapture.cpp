#include "ScreenCapture.h"

#include <QGuiApplication>
#include <QScreen>
#include <chrono>

#if TILVERO_PORTAL_CAPTURE
#include "PortalScreenshot.h"
#include "WaylandSession.h"
#endif
#if TILVERO_X11_SHM_CAPTURE
#include "X11ScreenGrab.h"
#endif

namespace tilvero {

namespace {

// Platforms whose screen grab returns what the user sees. Elsewhere (the
// offscreen and minimal platforms, for instance) a grab returns a blank
// picture of no screen at all, which would only look like a working capture.
bool GrabShowsTheScreen(const QString& platform) {
  return platform == QLatin1String("xcb") || platform == QLatin1String("windows") ||
         platform == QLatin1String("cocoa");
}

#if TILVERO_PORTAL_CAPTURE
// How long we wait for the desktop portal's picture before the puzzle
// opens with plain tiles. A portal that takes a screenshot without asking
// answers well within it.
constexpr std::chrono::seconds kPortalPatience{5};

// A Wayland client cannot read the screen, and an X client on XWayland
// sees only the other X clients there: in a Wayland session the desktop's
// portal alone shows what the user sees.
bool AskThePortal(const QString& platform) {
  if (platform.startsWith(QLatin1String("wayland"))) return true;
  return platform == QLatin1String("xcb") && InWaylandSession();
}
#endif

CaptureHooks hooks;

QPixmap TakePicture(QScreen* screen, CaptureWay& way) {
  const QString platform = QGuiApplication::platformName();
#if TILVERO_PORTAL_CAPTURE
  // When the portal fails, the platform's own way follows: on XWayland it
  // shows at least the X clients.
  if (AskThePortal(platform)) {
    QPixmap picture = ScreenFromDesktopPicture(TakePortalScreenshot(kPortalPatience), screen->geometry(),
                                               screen->virtualGeometry());
    if (!picture.isNull()) {
      way = CaptureWay::Portal;
      return picture;
    }
  }
#endif
  if (!GrabShowsTheScreen(platform)) return {};
#if TILVERO_X11_SHM_CAPTURE
  if (platform == QLatin1String("xcb")) {
    SharedGrabOptions options;
    options.segmentIdsOnly = hooks.segmentIdsOnly;
    SharedSegment segment = SharedSegment::FileDescriptor;
    QImage shared = GrabX11ScreenShared(screen, options, &segment);
    if (!shared.isNull()) {
      way = segment == SharedSegment::FileDescriptor ? CaptureWay::SharedMemoryFd
                                                     : CaptureWay::SharedMemorySegmentId;
      return QPixmap::fromImage(std::move(shared), Qt::NoFormatConversion);
    }
  }
#endif
  way = CaptureWay::Toolkit;
  return screen->grabWindow(0);
}

}  // namespace

void SetCaptureHooks(const CaptureHooks& newHooks) { hooks = newHooks; }

QPixmap CaptureScreen(QScreen* screen) {
  if (screen == nullptr) return {};
  CaptureWay way = CaptureWay::None;
  QPixmap picture = TakePicture(screen, way);
  if (picture.isNull()) way = CaptureWay::None;
  if (hooks.noteWay != nullptr) hooks.noteWay(way);
  return picture;
}

}  // namespace tilvero
