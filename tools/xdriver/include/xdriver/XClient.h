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
  QRect geometry;  // the inside of the window, in root coordinates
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
  // What the screen shows now, as Format_RGB32.
  QImage GrabRoot();
  // Just `area` (screen pixels, inside the screen) of it: quicker to take
  // and to compare while polling.
  QImage GrabRoot(QRect area);

  // The root window's children, in stacking order, bottom first.
  std::vector<WindowInfo> TopLevelWindows();
  std::optional<WindowInfo> Describe(WindowId window);
  // The viewable top-level windows of process `pid`.
  std::vector<WindowInfo> WindowsOfProcess(long pid);
  // Waits up to `timeout` for a viewable top-level window whose _NET_WM_PID
  // is `pid` or, when it has none, whose title is `title`.
  std::optional<WindowInfo> WaitForWindow(long pid, const std::string& title,
                                          std::chrono::milliseconds timeout);

  // Input, as a person would give it. Points are screen pixels.
  void MovePointer(QPoint at);
  void PressButton(unsigned button = 1);
  void ReleaseButton(unsigned button = 1);
  void Click(QPoint at);
  // Two clicks with `gap` between the first release and the second press.
  void DoubleClick(QPoint at, std::chrono::milliseconds gap = std::chrono::milliseconds(90));
  // Presses and releases the key that produces `keysym` (an X KeySym).
  void TapKey(unsigned long keysym);
  void TapEscape();

  // Gives `window` the keyboard focus, as a window manager does when a
  // window is activated.
  void Focus(WindowId window);
  WindowId FocusedWindow();

 private:
  _XDisplay* display_ = nullptr;
};

}  // namespace tilvero::xdriver
