// Tilvero for Windows: the screen as a sliding-tile puzzle.

#include <windows.h>

#include "Application.h"
#include "ScreenCapture.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  tilvero::SeededRandom random;
  return tilvero::windows::RunApplication(random, tilvero::windows::CaptureScreen);
}
