/*
 * Finds the primary monitor and reads its rectangle, DPI and refresh rate. Each value has its own
 * fallback, so one failed call does not spoil the others.
 */
#include "PrimaryMonitor.h"

#include <windows.h>

namespace tilvero::windows {

namespace {

double MonitorDpi(HMONITOR monitor) {
  // GetDpiForMonitor exists from Windows 8.1 on; before, every monitor has
  // the system's DPI.
  using GetDpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  constexpr int kEffectiveDpi = 0;
  // Looked up at run time: a direct import would keep the program from starting where the function
  // does not exist.
  if (HMODULE shcore = LoadLibraryW(L"shcore.dll"); shcore != nullptr) {
    const auto get =
        reinterpret_cast<GetDpiForMonitor>(reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
    UINT x = 0, y = 0;
    if (get != nullptr && SUCCEEDED(get(monitor, kEffectiveDpi, &x, &y)) && x > 0) return x;
  }
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  // 96 is the DPI at 100 % scaling, used when neither query gave a value.
  return dpi > 0 ? dpi : 96;
}

}  // namespace

PrimaryMonitor ReadPrimaryMonitor() {
  PrimaryMonitor primary;
  HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFOEXW info{};
  // The size of the extended structure is what makes Windows fill in szDevice, needed below.
  info.cbSize = sizeof(info);
  if (monitor != nullptr && GetMonitorInfoW(monitor, &info)) {
    const RECT& r = info.rcMonitor;
    primary.pixels = {r.left, r.top, r.right - r.left, r.bottom - r.top};
  } else {
    primary.pixels = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  primary.dpi = MonitorDpi(monitor);
  DEVMODEW mode{};
  mode.dmSize = sizeof(mode);
  const wchar_t* device = monitor != nullptr ? info.szDevice : nullptr;
  // On failure refreshHz keeps its default of 0.
  if (EnumDisplaySettingsW(device, ENUM_CURRENT_SETTINGS, &mode)) primary.refreshHz = mode.dmDisplayFrequency;
  return primary;
}

}  // namespace tilvero::windows
