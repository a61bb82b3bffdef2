#include "Application.h"

#include <exception>
#include <future>

#include "BackgroundPicture.h"
#include "DpiAwareness.h"
#include "FatalError.h"
#include "MessageLoop.h"
#include "PrimaryMonitor.h"
#include "StartPuzzle.h"
#include "WinStartupPlatform.h"

namespace tilvero::windows {

int RunApplication(RandomSource& random, ScreenReader readScreen) {
  BecomeDpiAware();
  // The background picture is decoded, and the screen read, beside the
  // window's making; the window is shown once both are in. The screen's read
  // begins before any window of ours exists, and the window stays hidden
  // until it is over: the picture never shows the puzzle itself.
  auto background = std::async(std::launch::async, DecodeBackgroundPicture);
  const PrimaryMonitor monitor = ReadPrimaryMonitor();
  auto screen = std::async(std::launch::async, readScreen, monitor.pixels);

  Puzzle puzzle(random);
  WinStartupPlatform platform(
      puzzle, monitor, [&screen] { return screen.get(); }, [&background] { return background.get(); });
  try {
    StartPuzzle(puzzle, platform);
  } catch (const std::exception& error) {
    ReportFatalError(error.what());
    return 1;
  }
  return RunMessageLoop(*platform.CreatedWindow());
}

}  // namespace tilvero::windows
