#pragma once
// The screen as it is before our window appears: one image of the primary
// screen in device pixels, or a null image where the platform will not
// give one.

#include <QImage>
#include <QPixmap>

#include "PortalScreenshot.h"

class QScreen;

namespace tilvero {

QPixmap CaptureScreen(QScreen* screen);

// How the picture was taken.
enum class CaptureWay {
  None,                   // no picture: the tiles keep their plain look
  Portal,                 // the desktop portal (Wayland)
  SharedMemoryFd,         // X11 shared memory handed over as a file descriptor
  SharedMemorySegmentId,  // X11 shared memory named by its System V id
  Toolkit,                // the toolkit's own grab
  KWin,                   // KWin's own screenshot (KDE Plasma on Wayland)
};

// The desktop's picture in a Wayland session, where no client may read the
// screen: KWin's own where KWin offers it to us, else the desktop portal's;
// whole, in device pixels. Null when neither gives one; `way`, when given,
// learns which did.
QImage TakeWaylandDesktopPicture(const PortalPatience& patience, CaptureWay* way = nullptr);

// Knobs for test builds; the program sets none.
struct CaptureHooks {
  // X11: name shared memory by its System V id even where the server
  // takes a file descriptor.
  bool segmentIdsOnly = false;
  // Told how each capture went.
  void (*noteWay)(CaptureWay way) = nullptr;
};
void SetCaptureHooks(const CaptureHooks& hooks);

}  // namespace tilvero
