/*
 * Shows the text in an error box without an owner window, blocking until it is closed.
 */
#include "FatalError.h"

#include <windows.h>

#include "Wide.h"

namespace tilvero::windows {

void ReportFatalError(std::string_view utf8) {
  MessageBoxW(nullptr, Wide(utf8).c_str(), L"Tilvero", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace tilvero::windows
