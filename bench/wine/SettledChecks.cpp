/*
 * Each check grabs the root window's picture and returns whether it matches what one program
 * should show. The bare check compares raw pixels, while the puzzle check goes from window to
 * layout to tile order, each step needing the one before. On a mismatch they write the reason
 * through why without testing the pointer, so callers must pass a real string.
 */
#include "SettledChecks.h"

#include <QString>
#include <optional>

#include "../windows/BareColour.h"
#include "Captions.h"
#include "xdriver/PuzzleView.h"
#include "xdriver/XClient.h"

#if !defined(TILVERO_BACKGROUND)
#error "bench/wine/CMakeLists.txt names the program's background picture"
#endif

namespace tilvero::bench {

bool ShowsBareWindow(xdriver::XClient& x, const QImage& /*desktop*/, const WineDesktop& /*screen*/, std::string* why) {
  const QImage shot = x.GrabRoot().convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < shot.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
    for (int i = 0; i < shot.width(); ++i) {
      // Format_RGB32 keeps 0xff in the top byte, so a matching pixel reads 0xff2e8b57 and equals
      // 0x2e8b57 only once masked.
      if ((line[i] & 0xffffff) != kBareWindowRgb) {
        *why =
            "the screen's pixel (" + std::to_string(i) + ", " + std::to_string(y) + ") is not the bare window's colour";
        return false;
      }
    }
  }
  return true;
}

bool ShowsOpeningPuzzle(xdriver::XClient& x, const QImage& desktop, const WineDesktop& screen, std::string* why) {
  std::optional<xdriver::WindowInfo> window;
  for (const auto& w : x.TopLevelWindows()) {
    // With several matches, the last one listed wins.
    if (w.viewable && (w.name == captions::kTitle || w.netName == captions::kTitle)) window = w;
  }
  if (!window) {
    *why = std::string("no window titled \"") + captions::kTitle + "\" is shown";
    return false;
  }
  // Static, so the picture is decoded on the first call only.
  static const QImage background = QImage(QString::fromUtf8(TILVERO_BACKGROUND)).convertToFormat(QImage::Format_RGB32);
  xdriver::LayoutClues clues;
  clues.window = window->geometry;
  clues.dpi = screen.dpi;
  clues.surfacePicture = &background;
  const QImage shot = x.GrabRoot();
  const auto layout = xdriver::FindLayout(shot, desktop, clues, why);
  if (!layout) return false;
  if (xdriver::ReadBoard(shot, desktop, *layout) != xdriver::HomeBoard(*layout)) {
    *why = "the tiles are not in their opening places (" + layout->Describe() + ")";
    return false;
  }
  return true;
}

}  // namespace tilvero::bench
