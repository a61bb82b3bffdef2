#pragma once
// What start-up needs of the platform, in the order it first uses them:
// the time of day, the screen's size and scale in twips, the window (loaded
// hidden on first use), and a copy source that holds what the screen shows.
// Sizes and positions pass as single-precision twips; drawing surfaces and
// the desktop are 32-bit handles, 0 meaning none.

#include <cstdint>

#include "WindowSetup.h"

namespace tilvero {

// Raster operation: the source pixels replace the destination pixels.
inline constexpr int32_t SRCCOPY = 0x00CC0020;

class StartupPlatform {
 public:
  virtual ~StartupPlatform() = default;
  virtual float SecondsSinceMidnight() = 0;
  virtual float ScreenWidth() = 0;   // twips
  virtual float ScreenHeight() = 0;  // twips
  virtual float TwipsPerPixelX() = 0;
  virtual float TwipsPerPixelY() = 0;
  // First use creates the window, hidden, with every control.
  virtual WindowSetup& Window() = 0;
  virtual int32_t GetDesktopWindow() = 0;
  virtual int32_t GetDC(int32_t window) = 0;
  // Copies a block of pixels; whatever falls outside the destination is
  // cut off. Non-zero on success (start-up does not look).
  virtual int32_t BitBlt(int32_t destDC, int32_t x, int32_t y, int32_t width, int32_t height,
                         int32_t sourceDC, int32_t sourceX, int32_t sourceY, int32_t rop) = 0;
};

}  // namespace tilvero
