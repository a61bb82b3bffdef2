// Shuffling with another window over part of the puzzle, with no window
// manager and no compositor: slide frames under and beside it, and the
// puzzle uncovered in the middle of slides, still leave every tile whole in
// a cell and every pixel of the window right once the shuffle stops.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "PuzzleFixture.h"
#include "xdriver/TestPicture.h"

namespace tilvero::e2e {
namespace {

using namespace std::chrono_literals;

class CoveredShuffle : public PuzzleTest {};

TEST_F(CoveredShuffle, EveryTileLandsWholeWhereAnotherWindowLayAndLeft) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  ASSERT_NO_FATAL_FAILURE(StartShuffle());

  // A window over the middle of the screen, its edges across cells, mapped
  // on top of the puzzle; then moved, and moved away, while the tiles keep
  // sliding: each time the puzzle is uncovered somewhere in the middle of
  // a slide.
  const QSize screen(X().ScreenWidth(), X().ScreenHeight());
  const QRect middle(screen.width() / 3 + 7, screen.height() / 3 + 5, screen.width() / 3, screen.height() / 3);
  QImage picture = xdriver::CoordinatePicture(middle.width(), middle.height());
  picture.invertPixels();
  const xdriver::WindowId cover = X().CreateDock(middle, picture);
  Note("a window mapped over " + std::to_string(middle.x()) + "," + std::to_string(middle.y()));
  for (const QPoint shift : {QPoint(0, 0), QPoint(-screen.width() / 5, screen.height() / 7),
                             QPoint(screen.width() / 6, -screen.height() / 6)}) {
    X().MoveWindow(cover, middle.translated(shift));
    std::this_thread::sleep_for(700ms);
  }
  X().MoveWindow(cover, QRect(QPoint(-middle.width() - 10, -middle.height() - 10), middle.size()));
  Note("the window moved off the screen");
  std::this_thread::sleep_for(700ms);
  ASSERT_TRUE(Program().Running()) << Program().LogTail();

  StopShuffle("after shuffling under another window");
}

}  // namespace
}  // namespace tilvero::e2e
