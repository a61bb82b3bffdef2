#pragma once
// The one colour the bare window is filled with: the harness on the Linux
// side knows its window is up when the screen shows it.

#include <cstdint>

namespace tilvero::bench {

inline constexpr uint32_t kBareWindowRgb = 0x2e8b57;

}  // namespace tilvero::bench
