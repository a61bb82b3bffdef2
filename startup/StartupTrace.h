#pragma once
// The moments start-up passes, for the start-up benchmark. Nothing is
// recorded unless a sink is set; the shipped program sets none.

namespace tilvero {

// FirstPaint: the first paint of the window begins. In a Wayland session
// the picture is asked for (ScreenRequested), the desktop's answer comes
// (ScreenAnswered) and its file is decoded (ScreenDecoded) on a thread of
// their own, while the marks before ScreenCaptured pass.
enum class StartupMark {
  ToolkitReady,
  WindowCreated,
  ScreenCaptured,
  WindowShown,
  FirstPaint,
  ScreenRequested,
  ScreenAnswered,
  ScreenDecoded,
};

// The sink may be called from any thread.
using StartupSink = void (*)(StartupMark mark);

void SetStartupSink(StartupSink sink);
void MarkStartup(StartupMark mark);

}  // namespace tilvero
