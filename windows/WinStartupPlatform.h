#pragma once
// Start-up's platform on Windows: the time of day, the primary monitor's
// size in twips at its own DPI, the puzzle window (made hidden on first
// use) and the screen's picture, read before any window of the program
// existed.

#include <memory>

#include "GdiObjects.h"
#include "PrimaryMonitor.h"
#include "PuzzleWindow.h"
#include "StartupPlatform.h"
#include "TwipScale.h"

namespace tilvero::windows {

class WinStartupPlatform final : public StartupPlatform {
 public:
  // `screen` is the screen's picture (empty where it could not be read);
  // `background` gives the window's, asked for once, as the window shows.
  WinStartupPlatform(Puzzle& puzzle, const PrimaryMonitor& monitor, DibPicture screen,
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
  DibPicture screen_;
  PuzzleWindow::PictureSource background_;
  std::unique_ptr<PuzzleWindow> window_;
};

}  // namespace tilvero::windows
