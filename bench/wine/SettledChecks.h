#pragma once
// What each program's window must show once the screen has come to rest,
// so that the frame timed as the first complete one really is.

#include "WineStart.h"

namespace tilvero::bench {

// The bare window: every pixel of the screen its one colour.
bool ShowsBareWindow(xdriver::XClient& x, const QImage& desktop, const WineDesktop& screen, std::string* why);

// Tilvero: the untouched puzzle, every tile its block of the desktop and
// the hole top left.
bool ShowsOpeningPuzzle(xdriver::XClient& x, const QImage& desktop, const WineDesktop& screen, std::string* why);

}  // namespace tilvero::bench
