/*
 * Answers start-up's questions from the monitor data and pictures handed in at construction, and
 * makes the puzzle window on first demand. Window() and CaptureScreen() share that one window, so
 * either may come first. The background source and the screen picture are moved on to the window,
 * not kept here.
 */
#include "WinStartupPlatform.h"

#include <windows.h>

#include "FrameSchedule.h"

namespace tilvero::windows {

WinStartupPlatform::WinStartupPlatform(Puzzle& puzzle, const PrimaryMonitor& monitor, DibPicture screen,
                                       PuzzleWindow::PictureSource background)
    : puzzle_(puzzle),
      monitor_(monitor),
      scale_(monitor.dpi, monitor.dpi),
      screen_(std::move(screen)),
      background_(std::move(background)) {}

// Local time, with the milliseconds as the fraction: 01:02:03.500 gives 3723.5.
float WinStartupPlatform::SecondsSinceMidnight() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return static_cast<float>(now.wHour * 3600 + now.wMinute * 60 + now.wSecond) +
         static_cast<float>(now.wMilliseconds) / 1000.0f;
}

float WinStartupPlatform::ScreenWidth() { return static_cast<float>(monitor_.pixels.width) * scale_.TwipsPerPixelX(); }

float WinStartupPlatform::ScreenHeight() {
  return static_cast<float>(monitor_.pixels.height) * scale_.TwipsPerPixelY();
}

WindowSetup& WinStartupPlatform::Window() {
  // Building the window moves background_ out, so it must happen only once.
  if (!window_) {
    window_ = std::make_unique<PuzzleWindow>(puzzle_, scale_, monitor_.pixels,
                                             FrameSchedule::DisplayRate(monitor_.refreshHz), std::move(background_));
  }
  return *window_;
}

// The screen was read before the window existed; here its picture goes to
// the window's tiles.
bool WinStartupPlatform::CaptureScreen() {
  // Without a picture this returns before any window is made.
  if (screen_.Empty()) return false;
  static_cast<void>(Window());
  window_->SetScreenPicture(std::move(screen_));
  return true;
}

}  // namespace tilvero::windows
