#pragma once
// A rectangle of whole pixels as Win32 takes it: left, top, right, bottom.

#include <windows.h>

#include "PixelRect.h"

namespace tilvero::windows {

inline RECT ToRect(const PixelRect& r) { return {r.x, r.y, r.Right(), r.Bottom()}; }

}  // namespace tilvero::windows
