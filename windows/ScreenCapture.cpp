/*
 * Copies a desktop area into a picture of its own. The screen's device context is released before
 * the result is checked, so a failed copy releases it too.
 */
#include "ScreenCapture.h"

#include <windows.h>

namespace tilvero::windows {

DibPicture CaptureScreen(const PixelRect& area) {
  if (area.Empty()) return {};
  HWND desktop = GetDesktopWindow();
  HDC screen = GetDC(desktop);
  if (screen == nullptr) return {};
  DibPicture picture(area.width, area.height);
  const bool copied =
      !picture.Empty() && BitBlt(picture.Surface(), 0, 0, area.width, area.height, screen, area.x, area.y, SRCCOPY);
  ReleaseDC(desktop, screen);
  if (!copied) return {};
  return picture;
}

}  // namespace tilvero::windows
