#pragma once
// The window's background picture: a JPEG carried in the program's
// resources, decoded by Windows' own imaging component into a picture GDI
// draws one pixel to one device pixel.

#include "GdiObjects.h"

namespace tilvero::windows {

// Empty where it cannot be decoded: the window's colour shows instead.
DibPicture DecodeBackgroundPicture();

}  // namespace tilvero::windows
