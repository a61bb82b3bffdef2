#pragma once
// The whole program: the screen's picture, start-up on the primary
// monitor, then the event loop. Returns the process's exit status.

#include "GdiObjects.h"
#include "PixelRect.h"
#include "RandomSource.h"

namespace tilvero::windows {

// Reads an area of the desktop: CaptureScreen in the program; test builds
// may pass another.
using ScreenReader = DibPicture (*)(const PixelRect& area);

int RunApplication(RandomSource& random, ScreenReader readScreen);

}  // namespace tilvero::windows
