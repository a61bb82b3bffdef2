#pragma once
// What start-up needs of the platform, in the order it first uses them:
// the time of day, the screen's size and scale in twips, the window (made
// hidden on first use), and the screen's picture. Sizes and positions pass
// as single-precision twips.

#include "WindowSetup.h"

namespace tilvero {

class StartupPlatform {
 public:
  virtual ~StartupPlatform() = default;
  virtual float SecondsSinceMidnight() = 0;
  virtual float ScreenWidth() = 0;   // twips
  virtual float ScreenHeight() = 0;  // twips
  // First use creates the window, hidden, with every control.
  virtual WindowSetup& Window() = 0;
  // Takes the screen's picture for the window's tiles, once and before the
  // window is ever shown, so that it never shows the puzzle itself. False
  // when there is no picture to be had: the tiles keep their plain look.
  virtual bool CaptureScreen() = 0;
};

}  // namespace tilvero
