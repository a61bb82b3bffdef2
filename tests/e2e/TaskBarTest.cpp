// Under a window manager with a task bar along the bottom edge (openbox and
// a dock window that reserves its strip, as tint2 and other panels do): the
// puzzle asks for full screen and covers the whole screen, task bar
// included, with the same picture as without a window manager; it keeps
// its title, has no frame, takes the focus and ends on Escape.

#include <gtest/gtest.h>

#include <algorithm>

#include "PuzzleFixture.h"

namespace tilvero::e2e {
namespace {

class UnderATaskBar : public PuzzleTest {};

TEST_F(UnderATaskBar, PuzzleCoversTheWholeScreenAboveIt) {
  LaunchOptions options;
  options.screen = QSize(1280, 1024);
  options.windowManager = true;
  options.dockHeight = 40;
  ASSERT_NO_FATAL_FAILURE(Launch(options));
  ExpectExit();

  // Above the dock in the X stacking order (bottom first).
  const auto windows = X().TopLevelWindows();
  const auto place = [&](xdriver::WindowId id) {
    return std::find_if(windows.begin(), windows.end(), [&](const auto& w) { return w.id == id; }) - windows.begin();
  };
  const auto puzzle = place(Window().id), dock = place(Dock());
  ASSERT_LT(puzzle, static_cast<long>(windows.size())) << "the puzzle window is not a top-level window";
  ASSERT_LT(dock, static_cast<long>(windows.size())) << "the dock is not a top-level window";
  EXPECT_GT(puzzle, dock) << "the dock lies above the puzzle";

  // Full screen: exactly the screen, no frame, its title kept.
  const auto w = X().Describe(Window().id);
  ASSERT_TRUE(w.has_value());
  EXPECT_EQ(w->geometry, QRect(QPoint(0, 0), options.screen));
  EXPECT_EQ(w->frameGeometry, w->geometry) << "openbox put a frame around the window";
  EXPECT_TRUE(w->name == "Form1" || w->netName == "Form1");

  // Every tile, the bottom row's too, shows its block of the screen as it
  // was (the dock on it), at the same place as without a window manager.
  ExpectOpeningBoard();
  ExpectSurfaceInCell(OpeningShot(), 0, "the hole");

  // The window has the focus: Escape ends the program.
  ASSERT_TRUE(xdriver::WaitUntil([&] { return X().ActiveWindow() == Window().id; }, kPatience))
      << "openbox did not activate the puzzle window";
  Note("Escape");
  X().TapEscape();
  const auto status = Program().WaitFor(kPatience);
  ASSERT_TRUE(status.has_value()) << "the program still runs 20 s after Escape";
  EXPECT_TRUE(status->Success()) << "the program " << status->Describe();
}

}  // namespace
}  // namespace tilvero::e2e
