/*
 * Converts UTF-8 to UTF-16 in two passes, one to measure and one to fill.
 */
#include "Wide.h"

#include <windows.h>

namespace tilvero::windows {

std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int length = static_cast<int>(utf8.size());
  // The explicit length keeps a terminator out of the count; a failure gives 0 and so an empty
  // string.
  const int needed = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  std::wstring wide(static_cast<size_t>(needed > 0 ? needed : 0), L'\0');
  if (needed > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), needed);
  return wide;
}

}  // namespace tilvero::windows
