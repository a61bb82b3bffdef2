#pragma once
// Start-up: draws the grid, sizes the window to the screen, lays the
// tiles out and copies the screen into them, numbers the board and shows
// the window. It runs once, before any event is handled.

#include "Puzzle.h"
#include "StartupPlatform.h"

namespace tilvero {

// The grid's sides are drawn from these, both included.
inline constexpr int16_t kSmallestGridSide = 4;
inline constexpr int16_t kLargestGridSide = 8;

// The random draw that makes start-up pick a grid side of `side`: the
// middle of its fifth of [0, 1). For the tests and the test build, which
// fix the grid.
constexpr double DrawForGridSide(int side) {
  return (side - kSmallestGridSide + 0.5) / (kLargestGridSide - kSmallestGridSide + 1);
}

void StartPuzzle(Puzzle& puzzle, StartupPlatform& platform);

}  // namespace tilvero
