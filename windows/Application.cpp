#include "Application.h"

#include <exception>
#include <utility>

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
  const PrimaryMonitor monitor = ReadPrimaryMonitor();
  // Read before any window of ours exists: the picture never shows the
  // puzzle itself. Read here, on the one thread: under Wine a second thread
  // making its calls beside the window's making slows both.
  DibPicture screen = readScreen(monitor.pixels);

  Puzzle puzzle(random);
  WinStartupPlatform platform(puzzle, monitor, std::move(screen), LoadBackgroundPicture);
  try {
    StartPuzzle(puzzle, platform);
  } catch (const std::exception& error) {
    ReportFatalError(error.what());
    return 1;
  }
  return RunMessageLoop(*platform.CreatedWindow());
}

}  // namespace tilvero::windows
