#pragma once
// The whole program once the toolkit is up: start-up on the primary screen,
// then the event loop. Returns the process's exit status.

#include <functional>

#include "Puzzle.h"
#include "RandomSource.h"

class QWidget;

namespace tilvero {

class PuzzleWindow;

// `afterStartup`, when given, sees the puzzle and its window once start-up
// has returned and before any event is handled (test and benchmark builds
// use it; the program does not).
using AfterStartup = std::function<void(Puzzle&, PuzzleWindow&)>;
int RunApplication(const char* programName, RandomSource& random, const AfterStartup& afterStartup = {});

}  // namespace tilvero
