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
  // The background picture is decoded beside the screen's capture and the
  // window's making; the window's show waits for it if need be.
  auto background = std::async(std::launch::async, DecodeBackgroundPicture);
  const PrimaryMonitor monitor = ReadPrimaryMonitor();
  DibPicture screen = readScreen(monitor.pixels);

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

}  // namespace tilvero::windows
