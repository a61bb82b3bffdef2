#pragma once
// The window's background picture: a bitmap carried in the program's
// resources (decoded from the JPEG when the program was built), copied into
// a picture GDI draws one pixel to one device pixel.

#include "GdiObjects.h"

namespace tilvero::windows {

// Empty where the resource is missing or unreadable: the window's colour
// shows instead.
DibPicture LoadBackgroundPicture();

}  // namespace tilvero::windows
