#pragma once
// The screen's picture: the primary monitor's pixels, read once through the
// desktop window's drawing surface while no window of ours is shown, so
// that it never shows the puzzle itself.

#include "GdiObjects.h"
#include "PixelRect.h"

namespace tilvero::windows {

// Copies `area` of the desktop (device pixels). Empty where the screen
// cannot be read: on a secure desktop, in a locked session, or where a call
// fails.
DibPicture CaptureScreen(const PixelRect& area);

}  // namespace tilvero::windows
