/*
 * Selects map events on the root window and matches each mapped window to a process through its
 * _NET_WM_PID property. The watcher must exist before the program starts, because only events
 * after its construction reach it.
 */
#include "MapWatcher.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <time.h>

#include <stdexcept>

namespace tilvero::bench {

int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

namespace {

std::optional<long> PidOf(Display* display, Window window) {
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<long> pid;
  if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) ==
          Success &&
      data != nullptr && items == 1 && format == 32) {
    // Xlib hands over format 32 items as longs, even where a long has 64 bits.
    pid = *reinterpret_cast<long*>(data);
  }
  if (data != nullptr) XFree(data);
  return pid;
}

}  // namespace

MapWatcher::MapWatcher(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
  if (display_ == nullptr) throw std::runtime_error("cannot open display " + display);
  XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  // Waits until the server has handled the selection, so a window mapped right after construction
  // is not missed.
  XSync(display_, False);
}

MapWatcher::~MapWatcher() { XCloseDisplay(display_); }

std::optional<int64_t> MapWatcher::WaitForMap(pid_t pid, std::chrono::milliseconds timeout) {
  const int64_t deadline = MonotonicNs() + std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count();
  while (MonotonicNs() < deadline) {
    // Empties Xlib's own queue before polling, as poll sees only the socket, not events already
    // read from it.
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type != MapNotify) continue;
      // Taken before the property request, whose round trip would otherwise count as start-up
      // time.
      const int64_t at = MonotonicNs();
      if (PidOf(display_, event.xmap.window) == static_cast<long>(pid)) return at;
    }
    pollfd connection{ConnectionNumber(display_), POLLIN, 0};
    poll(&connection, 1, 5);
  }
  return std::nullopt;
}

}  // namespace tilvero::bench
