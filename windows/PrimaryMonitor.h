#pragma once
// The monitor the puzzle covers: Windows' primary monitor, whose top-left
// corner is the desktop's (0, 0). With other monitors beside it, they are
// left as they are.

#include "PixelRect.h"

namespace tilvero::windows {

struct PrimaryMonitor {
  PixelRect pixels;      // device pixels, on the desktop
  double dpi = 96;       // its own DPI: 96 at 100 %, 144 at 150 %
  double refreshHz = 0;  // 0 where Windows does not say
};

PrimaryMonitor ReadPrimaryMonitor();

}  // namespace tilvero::windows
