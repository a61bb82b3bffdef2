#include "xdriver/XClient.h"

#include <QSysInfo>
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <thread>

// Xlib last: its macros (None, Bool, Status, ...) would clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace tilvero::xdriver {

namespace {

// Windows can vanish between listing and asking about them; such errors are
// counted instead of ending the process the way Xlib's default handler does.
std::atomic<int> g_xErrors{0};

int CountError(Display*, XErrorEvent*) {
  ++g_xErrors;
  return 0;
}

struct Property {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0;
  unsigned char* data = nullptr;
  ~Property() {
    if (data != nullptr) XFree(data);
  }
};

bool ReadProperty(Display* d, Window w, Atom name, long maxLongs, Property& out) {
  unsigned long after = 0;
  const int status = XGetWindowProperty(d, w, name, 0, maxLongs, False, AnyPropertyType, &out.type,
                                        &out.format, &out.items, &after, &out.data);
  return status == Success && out.data != nullptr && out.type != 0;
}

std::optional<std::string> TextProperty(Display* d, Window w, Atom name) {
  Property p;
  if (!ReadProperty(d, w, name, 1024, p) || p.format != 8) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(p.data), p.items);
}

void Pause(std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }

}  // namespace

XClient::XClient(const std::string& display) {
  XSetErrorHandler(CountError);
  display_ = XOpenDisplay(display.c_str());
  if (display_ == nullptr) throw std::runtime_error("cannot open display " + display);
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display_, &eventBase, &errorBase, &major, &minor)) {
    XCloseDisplay(display_);
    throw std::runtime_error("display " + display + " has no XTest extension");
  }
}

XClient::~XClient() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

int XClient::ScreenWidth() const { return DisplayWidth(display_, DefaultScreen(display_)); }
int XClient::ScreenHeight() const { return DisplayHeight(display_, DefaultScreen(display_)); }

void XClient::SetRootPicture(const QImage& picture) {
  const int screen = DefaultScreen(display_);
  const Window root = RootWindow(display_, screen);
  const int width = ScreenWidth();
  const int height = ScreenHeight();
  const int depth = DefaultDepth(display_, screen);
  if (depth != 24 && depth != 32) {
    throw std::runtime_error("SetRootPicture needs a 24-bit screen, this one has depth " +
                             std::to_string(depth));
  }
  QImage image = picture.convertToFormat(QImage::Format_RGB32);
  if (image.width() != width || image.height() != height) {
    image = image.scaled(width, height);
  }
  Visual* visual = DefaultVisual(display_, screen);
  XImage* xImage =
      XCreateImage(display_, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                   reinterpret_cast<char*>(image.bits()), static_cast<unsigned>(width),
                   static_cast<unsigned>(height), 32, static_cast<int>(image.bytesPerLine()));
  if (xImage == nullptr) throw std::runtime_error("XCreateImage failed");
  // Format_RGB32 is 0xffRRGGBB in host order; Xlib swaps if the server differs.
  xImage->byte_order = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? LSBFirst : MSBFirst;
  const Pixmap pixmap = XCreatePixmap(display_, root, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), static_cast<unsigned>(depth));
  GC gc = XCreateGC(display_, pixmap, 0, nullptr);
  XPutImage(display_, pixmap, gc, xImage, 0, 0, 0, 0, static_cast<unsigned>(width),
            static_cast<unsigned>(height));
  XFreeGC(display_, gc);
  xImage->data = nullptr;  // owned by `image`
  XDestroyImage(xImage);
  XSetWindowBackgroundPixmap(display_, root, pixmap);
  XClearWindow(display_, root);
  XFreePixmap(display_, pixmap);
  XSync(display_, False);
}

QImage XClient::GrabRoot() { return GrabRoot(QRect(0, 0, ScreenWidth(), ScreenHeight())); }

QImage XClient::GrabRoot(QRect area) {
  const Window root = DefaultRootWindow(display_);
  if (!QRect(0, 0, ScreenWidth(), ScreenHeight()).contains(area) || area.isEmpty()) {
    throw std::runtime_error("GrabRoot: the area lies outside the screen");
  }
  const int width = area.width();
  const int height = area.height();
  XImage* xImage = XGetImage(display_, root, area.x(), area.y(), static_cast<unsigned>(width),
                             static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (xImage == nullptr) throw std::runtime_error("XGetImage of the root window failed");
  QImage image(width, height, QImage::Format_RGB32);
  const bool hostLsb = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
  const bool direct = xImage->bits_per_pixel == 32 && xImage->red_mask == 0xff0000 &&
                      xImage->green_mask == 0xff00 && xImage->blue_mask == 0xff &&
                      (xImage->byte_order == LSBFirst) == hostLsb;
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    if (direct) {
      const auto* source = reinterpret_cast<const uint32_t*>(
          xImage->data + static_cast<ptrdiff_t>(y) * xImage->bytes_per_line);
      for (int x = 0; x < width; ++x) line[x] = 0xff000000u | source[x];
    } else {
      for (int x = 0; x < width; ++x) {
        const unsigned long p = XGetPixel(xImage, x, y);
        line[x] = 0xff000000u | static_cast<QRgb>(p & 0xffffffu);
      }
    }
  }
  XDestroyImage(xImage);
  return image;
}

std::optional<WindowInfo> XClient::Describe(WindowId window) {
  const int errorsBefore = g_xErrors.load();
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display_, window, &attributes) == 0) return std::nullopt;
  int rootX = 0, rootY = 0;
  Window child = 0;
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &rootX, &rootY,
                        &child);
  WindowInfo info;
  info.id = window;
  info.geometry = QRect(rootX, rootY, attributes.width, attributes.height);
  info.borderWidth = attributes.border_width;
  info.viewable = attributes.map_state == IsViewable;
  info.overrideRedirect = attributes.override_redirect != 0;

  Property pid;
  if (ReadProperty(display_, window, XInternAtom(display_, "_NET_WM_PID", False), 1, pid) &&
      pid.format == 32 && pid.items >= 1) {
    info.pid = reinterpret_cast<const long*>(pid.data)[0];
  }
  info.name = TextProperty(display_, window, XA_WM_NAME);
  info.netName = TextProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False));
  Property motif;
  if (ReadProperty(display_, window, XInternAtom(display_, "_MOTIF_WM_HINTS", False), 5, motif) &&
      motif.format == 32 && motif.items >= 3) {
    const auto* fields = reinterpret_cast<const unsigned long*>(motif.data);
    constexpr unsigned long kDecorationsFlag = 1ul << 1;
    if ((fields[0] & kDecorationsFlag) != 0) info.motifDecorations = fields[2];
  }
  XSync(display_, False);
  if (g_xErrors.load() != errorsBefore) return std::nullopt;  // it went away meanwhile
  return info;
}

std::vector<WindowInfo> XClient::TopLevelWindows() {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  std::vector<WindowInfo> windows;
  if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) == 0) {
    return windows;
  }
  for (unsigned int i = 0; i < count; ++i) {
    if (auto info = Describe(children[i])) windows.push_back(*info);
  }
  if (children != nullptr) XFree(children);
  return windows;
}

std::vector<WindowInfo> XClient::WindowsOfProcess(long pid) {
  std::vector<WindowInfo> found;
  for (const auto& w : TopLevelWindows()) {
    if (w.viewable && w.pid == pid) found.push_back(w);
  }
  return found;
}

std::optional<WindowInfo> XClient::WaitForWindow(long pid, const std::string& title,
                                                 std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    for (const auto& w : TopLevelWindows()) {
      if (!w.viewable) continue;
      if (w.pid ? *w.pid == pid : (w.name == title || w.netName == title)) return w;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    Pause(std::chrono::milliseconds(25));
  }
}

void XClient::MovePointer(QPoint at) {
  XTestFakeMotionEvent(display_, DefaultScreen(display_), at.x(), at.y(), CurrentTime);
  XSync(display_, False);
}

void XClient::PressButton(unsigned button) {
  XTestFakeButtonEvent(display_, button, True, CurrentTime);
  XSync(display_, False);
}

void XClient::ReleaseButton(unsigned button) {
  XTestFakeButtonEvent(display_, button, False, CurrentTime);
  XSync(display_, False);
}

void XClient::Click(QPoint at) {
  MovePointer(at);
  Pause(std::chrono::milliseconds(20));
  PressButton();
  Pause(std::chrono::milliseconds(40));
  ReleaseButton();
}

void XClient::DoubleClick(QPoint at, std::chrono::milliseconds gap) {
  MovePointer(at);
  Pause(std::chrono::milliseconds(20));
  PressButton();
  Pause(std::chrono::milliseconds(40));
  ReleaseButton();
  Pause(gap);
  PressButton();
  Pause(std::chrono::milliseconds(40));
  ReleaseButton();
}

void XClient::TapKey(unsigned long keysym) {
  const KeyCode code = XKeysymToKeycode(display_, keysym);
  if (code == 0) throw std::runtime_error("no key produces keysym " + std::to_string(keysym));
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XSync(display_, False);
  Pause(std::chrono::milliseconds(30));
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  XSync(display_, False);
}

void XClient::TapEscape() { TapKey(XK_Escape); }

void XClient::Focus(WindowId window) {
  XRaiseWindow(display_, window);
  XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
  XSync(display_, False);
}

WindowId XClient::FocusedWindow() {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  return focus;
}

}  // namespace tilvero::xdriver
