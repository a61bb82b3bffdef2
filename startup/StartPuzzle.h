#pragma once
// Start-up: draws the grid, sizes the window to the screen, lays the 64
// tiles out and copies the screen into them, numbers the board and shows
// the window. It runs once, before any event is handled.

#include "Puzzle.h"
#include "StartupPlatform.h"

namespace tilvero {

void StartPuzzle(Puzzle& puzzle, StartupPlatform& platform);

}  // namespace tilvero
