#pragma once
// The whole program once the toolkit is up: start-up on the primary screen,
// then the event loop. Returns the process's exit status.

#include <functional>

#include "Module1.h"
#include "RandomSource.h"

namespace tilvero {

// `afterStartup`, when given, sees the puzzle once start-up has returned and
// before any event is handled (test builds use it; the program does not).
int RunApplication(const char* programName, RandomSource& random,
                   const std::function<void(Module1&)>& afterStartup = {});

}  // namespace tilvero
