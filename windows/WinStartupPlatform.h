#pragma once
// Start-up's platform on Windows: the time of day, the primary monitor's
// size in twips at its own DPI, the puzzle window (made hidden on first
// use) and the screen's picture, whose read began before any window of the
// program existed.

#include <memory>

#include "GdiObjects.h"
#include "PrimaryMonitor.h"
#include "PuzzleWindow.h"
#include "StartupPlatform.h"
#include "TwipScale.h"

namespace tilvero::windows {

class WinStartupPlatform final : public StartupPlatform {
 public:
  // `screen` gives the screen's picture, `background` the window's; each
  // is asked for once.
  WinStartupPlatform(Puzzle& puzzle, const PrimaryMonitor& monitor, PuzzleWindow::PictureSource screen,
                     PuzzleWindow::PictureSource background);

  float SecondsSinceMidnight() override;
  float ScreenWidth() override;
  float ScreenHeight() override;
  WindowSetup& Window() override;
  bool CaptureScreen() override;

  // The window once start-up has made it, else null.
  PuzzleWindow* CreatedWindow() { return window_.get(); }

 private:
  Puzzle& puzzle_;
  PrimaryMonitor monitor_;
  TwipScale scale_;
  PuzzleWindow::PictureSource screen_;
  PuzzleWindow::PictureSource background_;
  std::unique_ptr<PuzzleWindow> window_;
};

}  // namespace tilvero::windows
