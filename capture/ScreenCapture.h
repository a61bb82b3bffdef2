#pragma once
// The screen as it is before our window appears: one image of the primary
// screen in device pixels, or a null image where the platform will not
// give one.

#include <QImage>
#include <QPixmap>
#include <chrono>
#include <memory>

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
// learns which did. With `needsUser` given, nothing is asked of a portal
// that may ask the user first (it learns true then, and the picture is
// null): such a request needs our window in front.
QImage TakeWaylandDesktopPicture(const PortalPatience& patience, CaptureWay* way = nullptr, bool* needsUser = nullptr);

// The screen's picture asked for as soon as the toolkit runs. In a Wayland
// session the desktop takes a second or more to answer (at 4K, GNOME
// Shell writes a PNG for seconds); the program sets itself up meanwhile,
// and the picture is read and decoded on another thread. Elsewhere, or
// where the desktop may first ask the user, the picture is taken when it
// is wanted, as CaptureScreen takes it.
class ScreenPictureInAdvance {
 public:
  // `screen`: any of the desktop's screens; the picture shows them all.
  explicit ScreenPictureInAdvance(QScreen* screen);
  ~ScreenPictureInAdvance();  // waits for an answer still to come
  ScreenPictureInAdvance(const ScreenPictureInAdvance&) = delete;
  ScreenPictureInAdvance& operator=(const ScreenPictureInAdvance&) = delete;

  // The picture of `screen`, cut from the desktop's where that was asked
  // for in advance, and waited for.
  QPixmap Take(QScreen* screen);

 private:
  struct Request;
  std::unique_ptr<Request> request_;
};

// Where the desktop was asked for its picture and the program stopped
// waiting, the answer may still come, naming a file with the screen's
// picture that only we know of. Runs the main thread's events, no input,
// until every such answer has come and its file is removed, or `limit`
// passes; false when answers are still due then.
bool AwaitLateDesktopPictures(std::chrono::milliseconds limit);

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
