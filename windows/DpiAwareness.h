#pragma once
// The program lays itself out in device pixels at the monitor's own DPI,
// and its picture of the screen is in device pixels: Windows must scale
// none of it. The manifest says so (per-monitor DPI awareness, version 2);
// where Windows did not take it from there, the program asks at run time,
// falling back to the older forms of the same request.

namespace tilvero::windows {

void BecomeDpiAware();

}  // namespace tilvero::windows
