#include "ScreenCapture.h"

#include <QGuiApplication>
#include <QScreen>

#include "WaylandSession.h"
#if TILVERO_PORTAL_CAPTURE
#include "PortalScreenshot.h"
#include "WaylandScreenshot.h"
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

CaptureHooks hooks;

QPixmap TakePicture(QScreen* screen, CaptureWay& way) {
  // In a Wayland session only the desktop itself shows what the user
  // sees: a Wayland client may not read the screen, and an X client's grab
  // of Xwayland's root is black wherever no X window lies. Without the
  // desktop's picture the tiles stay plain.
  if (InWaylandSession()) {
#if TILVERO_PORTAL_CAPTURE
    DesktopPictureSource source = DesktopPictureSource::None;
    const QImage desktop = TakeWaylandDesktopPicture(PortalPatience(), &source);
    way = source == DesktopPictureSource::KWin ? CaptureWay::KWin : CaptureWay::Portal;
    return ScreenFromDesktopPicture(desktop, screen->geometry(), screen->virtualGeometry());
#else
    return {};
#endif
  }
  const QString platform = QGuiApplication::platformName();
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
