#pragma once
// A run-time error of the puzzle: its text is shown in a message box, and
// the program then ends with a non-zero status.

#include <string_view>

namespace tilvero::windows {

void ReportFatalError(std::string_view utf8);

}  // namespace tilvero::windows
