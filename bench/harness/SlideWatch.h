#pragma once
// Watches one slide from outside: reads a one-pixel-high strip of the screen
// as fast as the X server answers and notes every position at which the
// tile whose inner area starts with screen column `sourceX` is seen.

#include <cstdint>
#include <string>
#include <vector>

namespace tilvero::bench {

struct SeenAt {
  int64_t ns;
  int left;  // window pixels of the tile's left edge
};

// Samples row `screenY` until the tile shows at `finalLeft` or `timeoutMs`
// passes. `start` runs once sampling is ready (it clicks the tile).
std::vector<SeenAt> WatchSlide(const std::string& display, int screenY, int sourceX, int sourceY, int finalLeft,
                               int timeoutMs, void (*start)(void*), void* context);

}  // namespace tilvero::bench
