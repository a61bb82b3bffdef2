#pragma once
// The program's event loop: the window's messages, and the frame pacer's
// timer while it runs. Returns the status the program ends with.

#include "PuzzleWindow.h"

namespace tilvero::windows {

int RunMessageLoop(PuzzleWindow& window);

}  // namespace tilvero::windows
