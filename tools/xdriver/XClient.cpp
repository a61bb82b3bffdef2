/*
 * Drives an X11 display over one Xlib connection: it paints the root window, creates a dock, finds
 * and describes windows, and injects pointer and key input through XTest. Window searches run from
 * TopLevelWindows, which picks the client inside each child of the root and hands it to Describe.
 * X errors arrive asynchronously and are only counted, in a counter the whole process shares, so
 * Describe and WindowManagerName compare it before and after their queries and drop the result if
 * it moved. Xlib queues requests, so methods that change something end with XSync, or with XFlush
 * in QuickClick, to get them to the server.
 */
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

// Xlib ignores the returned value. The handler runs inside whichever Xlib call happens to read the
// error, so the count is only up to date after a round trip.
int CountError(Display*, XErrorEvent*) {
  ++g_xErrors;
  return 0;
}

// Owns the buffer Xlib allocates for one property read. Use a fresh instance for each read, since
// a second read would overwrite `data` and lose the first buffer, and do not copy it, since both
// copies would free the same memory.
struct Property {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0;
  unsigned char* data = nullptr;
  ~Property() {
    if (data != nullptr) XFree(data);
  }
};

// `maxLongs` counts 32-bit units whatever the format, so 1024 allows 4096 bytes, and anything
// beyond the limit is left out. A missing property still returns Success but with type 0. A
// property that exists with no content passes, so callers must check `format` and `items` before
// reading the data.
bool ReadProperty(Display* d, Window w, Atom name, long maxLongs, Property& out) {
  unsigned long after = 0;
  const int status = XGetWindowProperty(d, w, name, 0, maxLongs, False, AnyPropertyType, &out.type, &out.format,
                                        &out.items, &after, &out.data);
  return status == Success && out.data != nullptr && out.type != 0;
}

// Returns the raw bytes without converting any encoding. An empty property gives an empty string,
// while a missing one, or one not made of 8-bit items, gives nullopt.
std::optional<std::string> TextProperty(Display* d, Window w, Atom name) {
  Property p;
  if (!ReadProperty(d, w, name, 1024, p) || p.format != 8) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(p.data), p.items);
}

void Pause(std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }

// One unit is enough to learn that the property exists; its value is thrown away.
bool HasProperty(Display* d, Window w, Atom name) {
  Property p;
  return ReadProperty(d, w, name, 1, p);
}

// The order is Xlib's, bottom of the stack first. An empty list can mean either no children or a
// failed query.
std::vector<Window> Children(Display* d, Window w) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  std::vector<Window> list;
  if (XQueryTree(d, w, &root, &parent, &children, &count) == 0) return list;
  list.assign(children, children + count);
  if (children != nullptr) XFree(children);
  return list;
}

// The client window inside a window manager's frame: the first window
// below `w` that carries WM_STATE, which the window manager puts on the
// windows it manages.
Window FindClient(Display* d, Window w, Atom wmState, int depth) {
  if (HasProperty(d, w, wmState)) return w;
  // `depth` is the number of levels still allowed below `w`: 3 reaches great-grandchildren, 0
  // tests `w` alone.
  if (depth == 0) return 0;
  // Depth first: a match deep inside an earlier child wins over a shallow one in a later child.
  for (const Window child : Children(d, w)) {
    if (const Window found = FindClient(d, child, wmState, depth - 1)) return found;
  }
  return 0;
}

}  // namespace

// The error handler is set for the whole process, not for this connection, and it stays after the
// client is destroyed.
XClient::XClient(const std::string& display) {
  XSetErrorHandler(CountError);
  display_ = XOpenDisplay(display.c_str());
  if (display_ == nullptr) throw std::runtime_error("cannot open display " + display);
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display_, &eventBase, &errorBase, &major, &minor)) {
    // The destructor does not run when a constructor throws, so the connection has to be closed
    // here.
    XCloseDisplay(display_);
    throw std::runtime_error("display " + display + " has no XTest extension");
  }
}

XClient::~XClient() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

// Xlib stored the screen size when the connection opened, so these calls send no request.
int XClient::ScreenWidth() const { return DisplayWidth(display_, DefaultScreen(display_)); }
int XClient::ScreenHeight() const { return DisplayHeight(display_, DefaultScreen(display_)); }

namespace {

// A pixmap of the screen's depth holding `picture`.
Pixmap PixmapOf(Display* display, const QImage& picture) {
  // The caller owns the returned pixmap and has to free it.
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const int depth = DefaultDepth(display, screen);
  if (depth != 24 && depth != 32) {
    throw std::runtime_error("pictures need a 24-bit screen, this one has depth " + std::to_string(depth));
  }
  // This local image holds the pixels that `xImage` points into, so it must live until XPutImage
  // has run.
  QImage image = picture.convertToFormat(QImage::Format_RGB32);
  const int width = image.width(), height = image.height();
  Visual* visual = DefaultVisual(display, screen);
  XImage* xImage = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                                reinterpret_cast<char*>(image.bits()), static_cast<unsigned>(width),
                                static_cast<unsigned>(height), 32, static_cast<int>(image.bytesPerLine()));
  if (xImage == nullptr) throw std::runtime_error("XCreateImage failed");
  // Format_RGB32 is 0xffRRGGBB in host order; Xlib swaps if the server differs.
  xImage->byte_order = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? LSBFirst : MSBFirst;
  const Pixmap pixmap = XCreatePixmap(display, root, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                      static_cast<unsigned>(depth));
  GC gc = XCreateGC(display, pixmap, 0, nullptr);
  XPutImage(display, pixmap, gc, xImage, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XFreeGC(display, gc);
  // XDestroyImage would otherwise free the pixel buffer too, and QImage would free it a second
  // time.
  xImage->data = nullptr;  // owned by `image`
  XDestroyImage(xImage);
  return pixmap;
}

}  // namespace

void XClient::SetRootPicture(const QImage& picture) {
  const Window root = DefaultRootWindow(display_);
  QImage image = picture;
  // A picture of exactly the screen's size goes through pixel for pixel. Any other is stretched to
  // fit without keeping its proportions, because the server would tile a smaller background.
  if (image.width() != ScreenWidth() || image.height() != ScreenHeight()) {
    image = image.scaled(ScreenWidth(), ScreenHeight());
  }
  const Pixmap pixmap = PixmapOf(display_, image);
  XSetWindowBackgroundPixmap(display_, root, pixmap);
  // Setting a background does not repaint what is already visible; clearing the window does.
  XClearWindow(display_, root);
  // The server keeps the pixmap's contents for as long as the window uses them as background, so
  // the id can be released at once.
  XFreePixmap(display_, pixmap);
  XSync(display_, False);
}

WindowId XClient::CreateDock(QRect geometry, const QImage& picture) {
  const Window root = DefaultRootWindow(display_);
  XSetWindowAttributes attributes{};
  const Window dock = XCreateWindow(display_, root, geometry.x(), geometry.y(), static_cast<unsigned>(geometry.width()),
                                    static_cast<unsigned>(geometry.height()), 0, CopyFromParent, InputOutput,
                                    CopyFromParent, 0, &attributes);
  const Pixmap pixmap = PixmapOf(display_, picture.scaled(geometry.size()));
  XSetWindowBackgroundPixmap(display_, dock, pixmap);
  XFreePixmap(display_, pixmap);
  XStoreName(display_, dock, "dock");
  // Where it asked to be: a window manager places a window on its own
  // unless it says its position was chosen.
  XSizeHints hints{};
  hints.flags = USPosition | PPosition | USSize | PSize;
  hints.x = geometry.x();
  hints.y = geometry.y();
  hints.width = geometry.width();
  hints.height = geometry.height();
  XSetWMNormalHints(display_, dock, &hints);
  // Xlib expects data of format 32 as an array of C longs, even where a long has 64 bits. An Atom
  // is an unsigned long, so its address can be passed directly; `strut` below is an array of long
  // for the same reason.
  const Atom type = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_DOCK", False);
  XChangeProperty(display_, dock, XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&type), 1);
  // Reserved along the edge it touches: left, right, top, bottom, then
  // the start and end of each of those.
  long strut[12] = {};
  const int screenWidth = ScreenWidth(), screenHeight = ScreenHeight();
  // QRect::bottom() is top + height - 1, hence the comparison with the last row: on a 1920x1080
  // screen a bar at y 1040, 40 high and full width, has bottom 1079 and gives strut[3] = 40 with
  // the span 0 to 1919. The first matching edge wins, so this bar reserves nothing at the sides it
  // also touches. A dock that touches no edge leaves all twelve values zero.
  if (geometry.bottom() == screenHeight - 1) {
    strut[3] = geometry.height();
    strut[10] = geometry.left();
    strut[11] = geometry.right();
  } else if (geometry.top() == 0) {
    strut[2] = geometry.height();
    strut[8] = geometry.left();
    strut[9] = geometry.right();
  } else if (geometry.left() == 0) {
    strut[0] = geometry.width();
    strut[4] = geometry.top();
    strut[5] = geometry.bottom();
  } else if (geometry.right() == screenWidth - 1) {
    strut[1] = geometry.width();
    strut[6] = geometry.top();
    strut[7] = geometry.bottom();
  }
  XChangeProperty(display_, dock, XInternAtom(display_, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 12);
  // The older form of the property has only the four widths, which are the first four entries of
  // the same array.
  XChangeProperty(display_, dock, XInternAtom(display_, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(strut), 4);
  // Mapping comes last so that a window manager finds the type, the hints and the struts already
  // set when it first handles the window.
  XMapWindow(display_, dock);
  XSync(display_, False);
  // The window belongs to this connection, so it disappears when the client closes its display.
  return dock;
}

// The position is relative to the window's parent. A window manager may intercept the request for
// a window it manages, and XSync waits only for the server, so the new geometry need not be in
// place on return.
void XClient::MoveWindow(WindowId window, QRect geometry) {
  XMoveResizeWindow(display_, window, geometry.x(), geometry.y(), static_cast<unsigned>(geometry.width()),
                    static_cast<unsigned>(geometry.height()));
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
  // Reading from the root includes the windows visible on top of it, so the result is what the
  // screen shows in that area.
  XImage* xImage = XGetImage(display_, root, area.x(), area.y(), static_cast<unsigned>(width),
                             static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (xImage == nullptr) throw std::runtime_error("XGetImage of the root window failed");
  QImage image(width, height, QImage::Format_RGB32);
  const bool hostLsb = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
  // When the server's pixels have the layout and byte order of QRgb, whole 32-bit values can be
  // read straight from memory. Otherwise XGetPixel takes care of byte order and pixel size, at the
  // cost of a call for each pixel.
  const bool direct = xImage->bits_per_pixel == 32 && xImage->red_mask == 0xff0000 && xImage->green_mask == 0xff00 &&
                      xImage->blue_mask == 0xff && (xImage->byte_order == LSBFirst) == hostLsb;
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    if (direct) {
      const auto* source =
          reinterpret_cast<const uint32_t*>(xImage->data + static_cast<ptrdiff_t>(y) * xImage->bytes_per_line);
      // The top byte carries no colour on the server's side, so it is set to opaque, as
      // Format_RGB32 expects.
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

// Gives nullopt if the window is gone at the start or if any X error is counted before the end, so
// a half-filled description is not returned. Properties the window lacks simply stay unset.
std::optional<WindowInfo> XClient::Describe(WindowId window) {
  const int errorsBefore = g_xErrors.load();
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display_, window, &attributes) == 0) return std::nullopt;
  int rootX = 0, rootY = 0;
  Window child = 0;
  // The position in `attributes` is relative to the parent, which may be a window manager's frame.
  // Translating the window's own origin gives its place on the screen.
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &rootX, &rootY, &child);
  WindowInfo info;
  info.id = window;
  info.geometry = QRect(rootX, rootY, attributes.width, attributes.height);
  // Up to the root window's child that holds it.
  info.frame = window;
  // With a client inside a wrapper inside a frame, the walk goes client, wrapper, frame and stops
  // there because the frame's parent is the root. A window directly below the root is its own
  // frame, and a parent of 0 means the root itself was asked about.
  for (;;) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display_, info.frame, &root, &parent, &children, &count) == 0) break;
    // The list of children is not needed here, but Xlib allocates it on each query.
    if (children != nullptr) XFree(children);
    if (parent == root || parent == 0) break;
    info.frame = parent;
  }
  XWindowAttributes frame{};
  if (info.frame == window) {
    frame = attributes;
  } else {
    XGetWindowAttributes(display_, info.frame, &frame);
  }
  // X gives the outer corner of the border as position but leaves the border out of the size: 100
  // wide with a border of 2 covers 104 pixels.
  info.frameGeometry =
      QRect(frame.x, frame.y, frame.width + 2 * frame.border_width, frame.height + 2 * frame.border_width);
  info.borderWidth = attributes.border_width;
  info.viewable = attributes.map_state == IsViewable;
  info.overrideRedirect = attributes.override_redirect != 0;

  Property pid;
  if (ReadProperty(display_, window, XInternAtom(display_, "_NET_WM_PID", False), 1, pid) && pid.format == 32 &&
      pid.items >= 1) {
    // Items of format 32 come back as C longs, so reading them as 32-bit integers would be wrong
    // where a long has 64 bits.
    info.pid = reinterpret_cast<const long*>(pid.data)[0];
  }
  info.name = TextProperty(display_, window, XA_WM_NAME);
  info.netName = TextProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False));
  Property motif;
  if (ReadProperty(display_, window, XInternAtom(display_, "_MOTIF_WM_HINTS", False), 5, motif) && motif.format == 32 &&
      motif.items >= 3) {
    const auto* fields = reinterpret_cast<const unsigned long*>(motif.data);
    constexpr unsigned long kDecorationsFlag = 1ul << 1;
    // The decorations field has a meaning only when its flag bit is set in the first field;
    // without it the value stays unset instead of reading as 0.
    if ((fields[0] & kDecorationsFlag) != 0) info.motifDecorations = fields[2];
  }
  // Brings in errors still on their way before the counter is compared.
  XSync(display_, False);
  if (g_xErrors.load() != errorsBefore) return std::nullopt;  // it went away meanwhile
  return info;
}

std::vector<WindowInfo> XClient::TopLevelWindows() {
  const Atom wmState = XInternAtom(display_, "WM_STATE", False);
  const Atom netWmPid = XInternAtom(display_, "_NET_WM_PID", False);
  std::vector<WindowInfo> windows;
  for (const Window child : Children(display_, DefaultRootWindow(display_))) {
    Window client = child;
    // A child that carries a pid itself is taken as the client. Otherwise it may be a frame, so
    // the client is searched up to three levels below it, and if none is found the child itself is
    // described.
    if (!HasProperty(display_, child, netWmPid)) {
      if (const Window found = FindClient(display_, child, wmState, 3)) client = found;
    }
    // Windows that vanish during the scan are left out.
    if (auto info = Describe(client)) windows.push_back(*info);
  }
  return windows;
}

// Replaces the whole resource string, so earlier entries are lost. Xlib reads it when a program
// opens its display, so programs already running may not notice the change.
void XClient::SetResources(const std::string& resources) {
  XChangeProperty(display_, DefaultRootWindow(display_), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
  XSync(display_, False);
}

void XClient::SetXftDpi(double dpi) {
  std::string value = std::to_string(dpi);
  // "120.000000" -> "120"
  value.erase(value.find_last_not_of('0') + 1);
  if (!value.empty() && value.back() == '.') value.pop_back();
  SetResources("Xft.dpi:\t" + value + "\n");
}

// There are three outcomes: nullopt when no window manager announces itself, an empty string when
// one does but has no name, and otherwise the name.
std::optional<std::string> XClient::WindowManagerName() {
  const Window root = DefaultRootWindow(display_);
  const int errorsBefore = g_xErrors.load();
  Property check;
  if (!ReadProperty(display_, root, XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False), 1, check) ||
      check.format != 32 || check.items < 1) {
    return std::nullopt;
  }
  // The root's property only holds the id of a helper window, which carries the name. It can
  // outlive its window manager, and reading from the dead window then raises an error that the
  // counter shows.
  const Window wm = reinterpret_cast<const unsigned long*>(check.data)[0];
  auto name = TextProperty(display_, wm, XInternAtom(display_, "_NET_WM_NAME", False));
  XSync(display_, False);
  if (g_xErrors.load() != errorsBefore) return std::nullopt;  // a stale check window
  return name ? name : std::optional<std::string>("");
}

// Returns 0 both when the property is missing and when it names no window.
WindowId XClient::ActiveWindow() {
  Property active;
  if (!ReadProperty(display_, DefaultRootWindow(display_), XInternAtom(display_, "_NET_ACTIVE_WINDOW", False), 1,
                    active) ||
      active.format != 32 || active.items < 1) {
    return 0;
  }
  return reinterpret_cast<const unsigned long*>(active.data)[0];
}

std::optional<std::vector<long>> XClient::FrameExtents(WindowId window) {
  Property extents;
  if (!ReadProperty(display_, window, XInternAtom(display_, "_NET_FRAME_EXTENTS", False), 4, extents) ||
      extents.format != 32 || extents.items < 4) {
    return std::nullopt;
  }
  const auto* values = reinterpret_cast<const long*>(extents.data);
  // The order is left, right, top, bottom, as EWMH defines it.
  return std::vector<long>(values, values + 4);
}

void XClient::RequestClose(WindowId window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "_NET_CLOSE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = CurrentTime;
  event.xclient.data.l[1] = 2;  // the request comes from a pager or taskbar
  // The message goes to the root with these masks because that is where a window manager listens.
  // It decides how to close the window, so the window may still exist on return, and without a
  // window manager nothing may happen.
  XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XSync(display_, False);
}

std::vector<WindowInfo> XClient::WindowsOfProcess(long pid) {
  std::vector<WindowInfo> found;
  for (const auto& w : TopLevelWindows()) {
    // An unset pid compares unequal to any number, so windows that do not state one are left out.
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
      // A stated pid decides alone, even if the title would match; the title counts only for
      // windows without a pid.
      if (w.pid ? *w.pid == pid : (w.name == title || w.netName == title)) return w;
    }
    // The deadline is tested after a scan, so even a timeout of zero looks once.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    Pause(std::chrono::milliseconds(25));
  }
}

void XClient::MovePointer(QPoint at) {
  XTestFakeMotionEvent(display_, DefaultScreen(display_), at.x(), at.y(), CurrentTime);
  XSync(display_, False);
}

// The button stays down until ReleaseButton is called with the same number.
void XClient::PressButton(unsigned button) {
  XTestFakeButtonEvent(display_, button, True, CurrentTime);
  XSync(display_, False);
}

void XClient::ReleaseButton(unsigned button) {
  XTestFakeButtonEvent(display_, button, False, CurrentTime);
  XSync(display_, False);
}

// The pauses keep the move, the press and the release apart in time, so the program under the
// pointer can react to each.
void XClient::Click(QPoint at) {
  MovePointer(at);
  Pause(std::chrono::milliseconds(20));
  PressButton();
  Pause(std::chrono::milliseconds(40));
  ReleaseButton();
}

// All three events are queued and sent together without pauses or a round trip, so the call may
// return before the server has handled them.
void XClient::QuickClick(QPoint at) {
  XTestFakeMotionEvent(display_, DefaultScreen(display_), at.x(), at.y(), CurrentTime);
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XFlush(display_);
}

// `gap` runs from the first release to the second press, so the two presses lie at least 40 ms +
// gap apart: a gap of 100 makes 140 ms, which is what a double-click limit measured between
// presses has to allow.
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

// Only the key itself is pressed, without Shift: the keysym of a capital letter types the small
// one unless the overload below holds Shift. A keysym absent from the keyboard mapping has keycode
// 0 and throws.
void XClient::TapKey(unsigned long keysym) {
  const KeyCode code = XKeysymToKeycode(display_, keysym);
  if (code == 0) throw std::runtime_error("no key produces keysym " + std::to_string(keysym));
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XSync(display_, False);
  Pause(std::chrono::milliseconds(30));
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  XSync(display_, False);
}

// `modifier` is the keysym of a key, such as XK_Shift_L, not a modifier mask. It goes down first
// and up last so that the whole tap falls within it.
void XClient::TapKey(unsigned long keysym, unsigned long modifier) {
  const KeyCode held = XKeysymToKeycode(display_, modifier);
  if (held == 0) throw std::runtime_error("no key produces keysym " + std::to_string(modifier));
  XTestFakeKeyEvent(display_, held, True, CurrentTime);
  XSync(display_, False);
  Pause(std::chrono::milliseconds(30));
  TapKey(keysym);
  Pause(std::chrono::milliseconds(30));
  XTestFakeKeyEvent(display_, held, False, CurrentTime);
  XSync(display_, False);
}

void XClient::TapEscape() { TapKey(XK_Escape); }
void XClient::TapReturn() { TapKey(XK_Return); }

// True means the program behind the window answered in time. False can mean that it hangs, but
// also that it does not support the ping protocol.
bool XClient::Ping(WindowId window, std::chrono::milliseconds timeout) {
  // The answer goes to the root window, to those who listen for changes of
  // its structure (Qt's) or of its children's (Wine's, as EWMH asks).
  const Window root = DefaultRootWindow(display_);
  XWindowAttributes attributes{};
  XGetWindowAttributes(display_, root, &attributes);
  // XSelectInput replaces this client's mask, so the events already selected are added back in.
  // The selection remains after the call.
  XSelectInput(display_, root, attributes.your_event_mask | StructureNotifyMask | SubstructureNotifyMask);
  const Atom protocols = XInternAtom(display_, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(display_, "_NET_WM_PING", False);
  static long serial = 0;
  // Each ping has its own number, so a late answer to one that timed out is not taken for the
  // answer to this one.
  const long stamp = ++serial;  // told back in the answer
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(ping);
  event.xclient.data.l[1] = stamp;
  event.xclient.data.l[2] = static_cast<long>(window);
  // With an empty mask the event goes to the client that created the window.
  XSendEvent(display_, window, False, NoEventMask, &event);
  XSync(display_, False);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    XEvent answer{};
    // Each client message found on the root is removed from the queue, including those that do not
    // match.
    while (XCheckTypedWindowEvent(display_, root, ClientMessage, &answer)) {
      if (answer.xclient.message_type == protocols && static_cast<Atom>(answer.xclient.data.l[0]) == ping &&
          answer.xclient.data.l[1] == stamp && static_cast<Window>(answer.xclient.data.l[2]) == window) {
        return true;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    Pause(std::chrono::milliseconds(5));
    XSync(display_, False);
  }
}

void XClient::Focus(WindowId window) {
  XRaiseWindow(display_, window);
  // Sets the focus directly, without asking a window manager. If the window is not viewable the
  // server refuses with an error that is merely counted, so check with FocusedWindow.
  XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
  XSync(display_, False);
}

WindowId XClient::FocusedWindow() {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  // This may also be 0 for no focus or 1 for PointerRoot, neither of which is a real window.
  return focus;
}

}  // namespace tilvero::xdriver
