#pragma once
// The pictures built into the program (background, icon). A static library
// must register them before first use; safe to call more than once.

namespace tilvero {

void RegisterResources();

}  // namespace tilvero
