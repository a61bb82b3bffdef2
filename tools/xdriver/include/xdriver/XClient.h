#pragma once
// One Xlib connection to a display, used the way a test needs it: put a
// picture on the root window, find and describe top-level windows, take
// screenshots of the root window, and send real input through XTest.
// Window ids are plain X ids; no Xlib header leaks out of here.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

namespace tilvero::xdriver {

using WindowId = unsigned long;

struct WindowInfo {
  WindowId id = 0;
  // The root window's child that holds this window: the window itself, or
  // the frame a reparenting window manager put around it.
  WindowId frame = 0;
  QRect geometry;       // the inside of the window, in root coordinates
  QRect frameGeometry;  // the frame's outside, border included, in root coordinates
  int borderWidth = 0;
  bool viewable = false;
  bool overrideRedirect = false;
  std::optional<long> pid;             // _NET_WM_PID
  std::optional<std::string> name;     // WM_NAME
  std::optional<std::string> netName;  // _NET_WM_NAME
  // _MOTIF_WM_HINTS: the decorations field, when its flag says it is set.
  std::optional<unsigned long> motifDecorations;
};

class XClient {
 public:
  // Throws std::runtime_error when the display cannot be opened or lacks XTest.
  explicit XClient(const std::string& display);
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  int ScreenWidth() const;
  int ScreenHeight() const;

  // Makes `picture` (the size of the screen) the root window's background
  // and repaints the root, so whatever reads the screen sees it.
  void SetRootPicture(const QImage& picture);
  // A dock or panel, as task bars are: a window of the dock type showing
  // `picture`, which reserves the strip of the screen's edge it lies on
  // (a strut). It lives as long as this connection.
  WindowId CreateDock(QRect geometry, const QImage& picture);
  // Asks for `window` to take `geometry`, as a panel asserts its place.
  void MoveWindow(WindowId window, QRect geometry);
  // What the screen shows now, as Format_RGB32.
  QImage GrabRoot();
  // Just `area` (screen pixels, inside the screen) of it: quicker to take
  // and to compare while polling.
  QImage GrabRoot(QRect area);

  // Sets the root window's RESOURCE_MANAGER property, as xrdb does: what
  // programs that start afterwards read as their X resources.
  void SetResources(const std::string& resources);
  // Xft.dpi: the DPI toolkits take for the screen.
  void SetXftDpi(double dpi);

  // The programs' top-level windows, in stacking order, bottom first: the
  // root window's children or, under a reparenting window manager, the
  // client windows inside its frames.
  std::vector<WindowInfo> TopLevelWindows();
  std::optional<WindowInfo> Describe(WindowId window);
  // The viewable top-level windows of process `pid`.
  std::vector<WindowInfo> WindowsOfProcess(long pid);
  // Waits up to `timeout` for a viewable top-level window whose _NET_WM_PID
  // is `pid` or, when it has none, whose title is `title`.
  std::optional<WindowInfo> WaitForWindow(long pid, const std::string& title, std::chrono::milliseconds timeout);

  // The window manager's side (EWMH). The name of the running window
  // manager, when one has said so on the root window.
  std::optional<std::string> WindowManagerName();
  // _NET_ACTIVE_WINDOW; 0 when unset.
  WindowId ActiveWindow();
  // _NET_FRAME_EXTENTS of `window` (left, right, top, bottom), when set.
  std::optional<std::vector<long>> FrameExtents(WindowId window);
  // Asks the window manager to close `window`, as a taskbar or pager does:
  // a _NET_CLOSE_WINDOW message to the root window.
  void RequestClose(WindowId window);

  // Input, as a person would give it. Points are screen pixels.
  void MovePointer(QPoint at);
  void PressButton(unsigned button = 1);
  void ReleaseButton(unsigned button = 1);
  void Click(QPoint at);
  // A click with no pauses: pointer motion, press and release sent at once.
  void QuickClick(QPoint at);
  // Two clicks with `gap` between the first release and the second press.
  void DoubleClick(QPoint at, std::chrono::milliseconds gap = std::chrono::milliseconds(90));
  // Presses and releases the key that produces `keysym` (an X KeySym).
  void TapKey(unsigned long keysym);
  // The same with the key producing `modifier` (XK_Shift_L, XK_Alt_L) held.
  void TapKey(unsigned long keysym, unsigned long modifier);
  void TapEscape();
  void TapReturn();

  // Sends `window` a _NET_WM_PING and waits up to `timeout` for its answer.
  // A program handles its X events in order, so once it answers it has
  // handled all the input sent before the ping.
  bool Ping(WindowId window, std::chrono::milliseconds timeout);

  // Gives `window` the keyboard focus, as a window manager does when a
  // window is activated.
  void Focus(WindowId window);
  WindowId FocusedWindow();

 private:
  _XDisplay* display_ = nullptr;
};

}  // namespace tilvero::xdriver
