#include "MessageLoop.h"

namespace tilvero::windows {

int RunMessageLoop(PuzzleWindow& window) {
  FramePacer& pacer = window.Pacer();
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) return static_cast<int>(message.wParam);
      if (window.TakeKey(message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // Nothing to wait for but messages while no tick has work: an idle
    // puzzle never wakes up.
    HANDLE timer = pacer.Timer();
    const DWORD handles = pacer.Running() ? 1 : 0;
    const DWORD woken = MsgWaitForMultipleObjectsEx(handles, &timer, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (handles == 1 && woken == WAIT_OBJECT_0) pacer.OnTimer();
  }
}

}  // namespace tilvero::windows
