/*
 * Asks Windows for DPI awareness, newest call first, and stops at the first request that succeeds.
 * The newer functions are looked up at run time, so the program still loads where they do not
 * exist. It has to run before windows are created or sizes are read.
 */
#include "DpiAwareness.h"

#include <windows.h>

namespace tilvero::windows {

namespace {

// Looked up by name: each exists only from some version of Windows on.
template <class Function>
Function Find(const wchar_t* library, const char* name) {
  // The module is never freed, because the returned pointer leads into its code.
  HMODULE module = LoadLibraryW(library);
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The values of the newer headers, for older ones.
const auto kPerMonitorAwareV2 = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-4));
constexpr int kProcessPerMonitorDpiAware = 2;

}  // namespace

void BecomeDpiAware() {
  using SetContext = BOOL(WINAPI*)(HANDLE);
  using SetAwareness = HRESULT(WINAPI*)(int);
  using AreEqual = BOOL(WINAPI*)(HANDLE, HANDLE);
  using GetThreadContext = HANDLE(WINAPI*)();

  const auto areEqual = Find<AreEqual>(L"user32.dll", "AreDpiAwarenessContextsEqual");
  const auto current = Find<GetThreadContext>(L"user32.dll", "GetThreadDpiAwarenessContext");
  // Awareness already set by the manifest cannot be set again, so this skips requests that would
  // be refused. Context handles need the system's own comparison, not ==.
  if (areEqual != nullptr && current != nullptr && areEqual(current(), kPerMonitorAwareV2)) return;

  if (const auto set = Find<SetContext>(L"user32.dll", "SetProcessDpiAwarenessContext");
      set && set(kPerMonitorAwareV2)) {
    return;
  }
  if (const auto set = Find<SetAwareness>(L"shcore.dll", "SetProcessDpiAwareness");
      set && SUCCEEDED(set(kProcessPerMonitorDpiAware))) {
    return;
  }
  // The last resort gives one system-wide DPI; its result is ignored because nothing is left to
  // try.
  SetProcessDPIAware();
}

}  // namespace tilvero::windows
