#pragma once
// One start of a Windows program under Wine, timed from outside: a fresh
// X server showing the desktop picture, a fresh copy of the template
// prefix with Wine's desktop already up on it, then the program, from the
// exec of wine to the first frame that shows its window complete.

#include <QImage>
#include <filesystem>
#include <functional>
#include <string>

namespace tilvero::xdriver {
class XClient;
}

namespace tilvero::bench {

struct WineDesktop {
  int width = 1680;
  int height = 840;
  int dpi = 96;
  std::string Name() const;
};

// Whether the screen, come to rest, shows the program's window as it
// should be; says why not in `why`. `desktop` is the root's picture.
using SettledCheck =
    std::function<bool(xdriver::XClient& x, const QImage& desktop, const WineDesktop& screen, std::string* why)>;

struct WineProgram {
  std::string name;
  std::filesystem::path exe;
  SettledCheck check;
};

struct TimedStart {
  double frameMs = 0;     // exec to the first complete frame
  double mapMs = 0;       // exec to the window's map
  int partialFrames = 0;  // pictures seen between the desktop and the complete frame
  bool complete = false;  // the screen came to rest showing the window as it should be
  std::string why;        // ... and if not, why not
  double load = 0;        // the 1-minute load average as the program started
};

struct StartOptions {
  std::filesystem::path templatePrefix;
  std::filesystem::path work;           // the prefix's copy and the logs go here
  std::filesystem::path desktopHolder;  // bench/windows/DesktopHolder.cpp's exe
  bool quick = false;                   // shorter waits for the screen to keep still
};

TimedStart TimeStart(const WineProgram& program, const WineDesktop& desktop, const StartOptions& options);

}  // namespace tilvero::bench
