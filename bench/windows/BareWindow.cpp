// The bare window under Wine: the least a Win32 program does before the
// user sees it. One borderless window of the size and place Tilvero's has
// (the primary monitor and 50 twips beyond each edge), filled with one
// solid colour by the system's own erase, shown at once. No capture, no
// controls, no picture: Tilvero's start-up is measured against it. It ends
// on Escape, or by itself after a minute.

#include <windows.h>

#include "BareColour.h"
#include "TwipScale.h"
#include "WindowLayout.h"

namespace {

constexpr wchar_t kClassName[] = L"TilveroBareWindow";
constexpr UINT_PTR kLifetimeTimer = 1;
constexpr UINT kLifetimeMs = 60'000;

LRESULT CALLBACK BareProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) DestroyWindow(hwnd);
      return 0;
    case WM_TIMER:
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

// The primary monitor's density. The manifest makes the process
// per-monitor aware, so the screen's device context reports it.
double PrimaryDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

// Says on the standard error which step failed, for the bench's log.
int Failed(const char* step) {
  char text[128];
  const int length = wsprintfA(text, "tilvero_bare: %s failed, error %lu\n", step, GetLastError());
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(length), &written, nullptr);
  return 1;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = BareProcedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  constexpr uint32_t rgb = tilvero::bench::kBareWindowRgb;
  windowClass.hbrBackground = CreateSolidBrush(RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
  windowClass.lpszClassName = kClassName;
  if (RegisterClassExW(&windowClass) == 0) return Failed("RegisterClassExW");

  // Laid out as Tilvero lays out its window: the monitor in twips plus the
  // margin, then back to whole pixels, centred on the monitor.
  const tilvero::TwipScale scale(PrimaryDpi(), PrimaryDpi());
  const HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (!GetMonitorInfoW(monitor, &info)) return Failed("GetMonitorInfoW");
  const RECT& screen = info.rcMonitor;
  const double margin = tilvero::layout::kWindowMargin;
  const int width = scale.PixelsX((screen.right - screen.left) * static_cast<double>(scale.TwipsPerPixelX()) + margin);
  const int height = scale.PixelsY((screen.bottom - screen.top) * static_cast<double>(scale.TwipsPerPixelY()) + margin);
  const int left = screen.left + scale.PixelsX(-margin / 2);
  const int top = screen.top + scale.PixelsY(-margin / 2);

  HWND window = CreateWindowExW(0, kClassName, L"Bare window", WS_POPUP, left, top, width, height, nullptr, nullptr,
                                instance, nullptr);
  if (window == nullptr) return Failed("CreateWindowExW");
  ShowWindow(window, SW_SHOW);
  SetTimer(window, kLifetimeTimer, kLifetimeMs, nullptr);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
