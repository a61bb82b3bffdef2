#pragma once
// The program's texts are UTF-8; Windows takes them as UTF-16.

#include <string>
#include <string_view>

namespace tilvero::windows {

std::wstring Wide(std::string_view utf8);

}  // namespace tilvero::windows
