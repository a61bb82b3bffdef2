#pragma once
// The X11 screen grab through shared memory: the X server writes the
// screen's pixels into memory this process maps, instead of sending them
// down the socket. It writes them a band at a time into a small segment,
// from which we copy them into the picture, at 24 bits (Rgb888Rows.h); the
// server is held for us alone meanwhile, so the picture shows one moment,
// as a single request's would. At 4K it takes some ten milliseconds, where the socket takes a
// quarter of a second and a screen-sized segment, fresh memory faulted in
// page by page on both sides, up to ten times longer than the bands.
//
// Returns a null image where shared memory cannot be used (a server
// without the extension, a remote display, shared memory switched off by
// the user, an unusual pixel format); the caller then falls back to the
// toolkit's grab.

#include <QImage>

class QScreen;

namespace tilvero {

// How the memory reached the X server.
enum class SharedSegment {
  FileDescriptor,  // a memfd sent over the socket (MIT-SHM 1.2 and later)
  SystemVId,       // a System V segment named by its id (older servers)
};

struct SharedGrabOptions {
  // Name the segment by its System V id even where the server would take a
  // file descriptor: the older servers' way, for test builds.
  bool segmentIdsOnly = false;
};

// `used`, when given, learns how the segment was handed over when the grab
// succeeds.
QImage GrabX11ScreenShared(QScreen* screen, const SharedGrabOptions& options = {}, SharedSegment* used = nullptr);

}  // namespace tilvero
