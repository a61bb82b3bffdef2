// The Windows program as shipped, with test-only hooks read from the
// environment (the shipped program has none):
//   TILVERO_TEST_GRID=CxR          fixes the grid's size instead of drawing it;
//   TILVERO_TEST_SCREEN=unreadable the screen cannot be read, as on a secure
//                                  desktop: the tiles are plain.

#include <windows.h>

#include <cstdlib>
#include <optional>
#include <string_view>

#include "Application.h"
#include "FixedGridRandom.h"
#include "ScreenCapture.h"

namespace {

tilvero::windows::DibPicture NoScreen(const tilvero::PixelRect&) { return {}; }

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  std::optional<tilvero::hooked::FixedGridRandom> fixed = tilvero::hooked::GridFromEnvironment();
  tilvero::SeededRandom seeded;
  tilvero::RandomSource& random = fixed ? static_cast<tilvero::RandomSource&>(*fixed) : seeded;
  const char* screen = std::getenv("TILVERO_TEST_SCREEN");
  const bool unreadable = screen != nullptr && std::string_view(screen) == "unreadable";
  return tilvero::windows::RunApplication(random, unreadable ? NoScreen : tilvero::windows::CaptureScreen);
}
