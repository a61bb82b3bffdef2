// Keeps Wine's desktop up between the bench's starts. On Windows the
// desktop and its shell are always there before a program starts; under
// Wine the desktop process comes with the first program that needs it and
// goes a moment after the last one ends, so without a holder every start
// would also pay for bringing the desktop up. It shows nothing: one
// message-only window ties it to the desktop. Once that exists it writes
// "desktop up" to its output, and it waits until its prefix is ended.

#include <windows.h>

namespace {

constexpr wchar_t kClassName[] = L"TilveroDesktopHolder";

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kClassName;
  if (RegisterClassExW(&windowClass) == 0) return 1;
  if (CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr) == nullptr) {
    return 1;
  }
  constexpr char kReady[] = "desktop up\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), kReady, sizeof kReady - 1, &written, nullptr);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
