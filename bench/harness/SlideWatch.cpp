#include "SlideWatch.h"

// Qt's headers go before Xlib's, whose macros clash with Qt's names.
#include "xdriver/TestPicture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdexcept>

#include "MapWatcher.h"

namespace tilvero::bench {

namespace {

// The window overhangs the screen by 3 pixels at 96 DPI; tiles have a
// 2-pixel border.
constexpr int kOverhang = 3;
constexpr int kBorder = 2;
// The tile is found by a pixel this far into its picture, so it is still
// seen once its left edge has slid past the screen's.
constexpr int kInto = 10;

int FindTile(XImage* strip, int width, int sourceX, int sourceY) {
  for (int x = 0; x < width; ++x) {
    const unsigned long pixel = XGetPixel(strip, x, 0);
    const QRgb colour = qRgb(static_cast<int>((pixel >> 16) & 255), static_cast<int>((pixel >> 8) & 255),
                             static_cast<int>(pixel & 255));
    const QPoint at = xdriver::DecodeCoordinate(colour);
    if (at.x() == sourceX + kInto && at.y() == sourceY) return x + kOverhang - kBorder - kInto;
  }
  return -1000;
}

}  // namespace

std::vector<SeenAt> WatchSlide(const std::string& display, int screenY, int sourceX, int sourceY, int finalLeft,
                               int timeoutMs, void (*start)(void*), void* context) {
  Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) throw std::runtime_error("cannot open display " + display);
  const Window root = DefaultRootWindow(x);
  const int width = DisplayWidth(x, DefaultScreen(x));
  std::vector<SeenAt> seen;
  start(context);
  const int64_t deadline = MonotonicNs() + int64_t{timeoutMs} * 1000000;
  while (MonotonicNs() < deadline) {
    XImage* strip = XGetImage(x, root, 0, screenY, static_cast<unsigned>(width), 1, AllPlanes, ZPixmap);
    const int64_t now = MonotonicNs();
    const int left = FindTile(strip, width, sourceX, sourceY);
    XDestroyImage(strip);
    if (left > -1000 && (seen.empty() || seen.back().left != left)) seen.push_back({now, left});
    if (left == finalLeft) break;
  }
  XCloseDisplay(x);
  return seen;
}

}  // namespace tilvero::bench
