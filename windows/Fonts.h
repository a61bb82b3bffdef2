#pragma once
// The window's fonts, sized in points at the monitor's DPI. The window was
// designed in "MS Sans Serif"; where that face is not there with Cyrillic
// letters, the system's own UI font (Segoe UI on today's Windows) serves,
// at the same size.

#include "GdiObjects.h"
#include "TwipScale.h"

namespace tilvero::windows {

Font DefinedFont(const TwipScale& scale, double points, bool bold);

}  // namespace tilvero::windows
