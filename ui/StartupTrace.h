#pragma once
// The moments start-up passes, for the start-up benchmark. Nothing is
// recorded unless a sink is set; the shipped program sets none.

namespace tilvero {

// FirstPaint: the first paint of the window begins.
enum class StartupMark { ToolkitReady, WindowCreated, ScreenCaptured, WindowShown, FirstPaint };

using StartupSink = void (*)(StartupMark mark);

void SetStartupSink(StartupSink sink);
void MarkStartup(StartupMark mark);

}  // namespace tilvero
