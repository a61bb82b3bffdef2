// Tilvero for Windows: the screen as a sliding-tile puzzle.

#include <windows.h>

#include <exception>
#include <future>

#include "BackgroundPicture.h"
#include "DpiAwareness.h"
#include "FatalError.h"
#include "MessageLoop.h"
#include "PrimaryMonitor.h"
#include "RandomSource.h"
#include "ScreenCapture.h"
#include "StartPuzzle.h"
#include "WinStartupPlatform.h"

using namespace tilvero;
using namespace tilvero::windows;

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  BecomeDpiAware();
  // The background picture is decoded beside the screen's capture and the
  // window's making; the window's show waits for it if need be.
  auto background = std::async(std::launch::async, DecodeBackgroundPicture);
  const PrimaryMonitor monitor = ReadPrimaryMonitor();
  DibPicture screen = CaptureScreen(monitor.pixels);

  SeededRandom random;
  Puzzle puzzle(random);
  WinStartupPlatform platform(puzzle, monitor, std::move(screen), [&background] { return background.get(); });
  try {
    StartPuzzle(puzzle, platform);
  } catch (const std::exception& error) {
    ReportFatalError(error.what());
    return 1;
  }
  return RunMessageLoop(*platform.CreatedWindow());
}
