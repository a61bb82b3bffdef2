// Every grid the program can draw, 4..8 columns by 4..8 rows, through the
// same start-up: the grid is fixed with the test build's TILVERO_TEST_GRID
// hook; the program is started once per grid on one X server. Each opens
// with every tile showing its own block of the screen and the hole at the
// top left, and slides a clicked neighbour of the hole into it.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "PuzzleFixture.h"

namespace tilvero::e2e {
namespace {

using namespace std::chrono_literals;

class GridSizes : public PuzzleTest {};

TEST_F(GridSizes, EveryGridOpensExactAndPlays) {
  LaunchOptions options;
  options.screen = QSize(1280, 1024);
  options.hooked = true;
  ASSERT_NO_FATAL_FAILURE(StartDisplay(options));

  int launched = 0;
  for (int cols = xdriver::kMinGrid; cols <= xdriver::kMaxGrid; ++cols) {
    for (int rows = xdriver::kMinGrid; rows <= xdriver::kMaxGrid; ++rows) {
      const std::string grid = std::to_string(cols) + "x" + std::to_string(rows);
      SCOPED_TRACE("grid " + grid);
      // The last program's window must be gone before the next one reads
      // the screen.
      ASSERT_TRUE(xdriver::WaitUntil([&] { return X().GrabRoot() == ScreenPicture(); }, kPatience))
          << "the screen does not show the test picture alone";

      options.env = {{"TILVERO_TEST_GRID", grid}};
      ASSERT_NO_FATAL_FAILURE(StartProgram(options, "tilvero-" + grid));
      ASSERT_NO_FATAL_FAILURE(WaitForPuzzle());
      ASSERT_EQ(Layout().Cols(), cols) << Layout().Describe();
      ASSERT_EQ(Layout().Rows(), rows) << Layout().Describe();

      const QImage& shot = OpeningShot();
      EXPECT_EQ(xdriver::TileInCell(shot, ScreenPicture(), Layout(), 0), 0) << "the top-left cell should be the hole";
      ExpectSurfaceInCell(shot, 0, "the hole");
      for (int cell = 1; cell < Layout().Cells(); ++cell) {
        const auto check = xdriver::CompareTile(shot, ScreenPicture(), Layout(), cell, cell);
        EXPECT_TRUE(check.Exact()) << "tile " << cell << ": " << check.Describe();
      }

      // The tile right of the hole and the one below it by turns.
      const int tile = launched % 2 == 0 ? 1 : cols;
      // Watch only the hole's cell until the tile has landed there, then
      // read the whole board once it has come to rest.
      ASSERT_NO_FATAL_FAILURE(ClickCell(tile));
      EXPECT_TRUE(xdriver::WaitUntil([&] { return TileIsIn(0, tile); }, kPatience, 5ms))
          << "tile " << tile << " did not land in the hole";
      const auto still = xdriver::WaitUntilStill(X(), 200ms, kPatience);
      const Board expected = xdriver::AfterMove(xdriver::HomeBoard(Layout()), tile);
      const Board seen = ReadBoard(still.shot, &expected);
      EXPECT_EQ(seen, expected) << "after clicking tile " << tile << "\n  expected"
                                << xdriver::DescribeBoard(expected, cols) << "\n  seen    "
                                << xdriver::DescribeBoard(seen, cols);
      ExpectSurfaceInCell(still.shot, tile, "the tile's old cell");

      ASSERT_TRUE(Program().Running()) << "the program ended: " << Program().Status()->Describe() << "\n"
                                       << Program().LogTail();
      StopProgram();
      ++launched;
    }
  }
}

}  // namespace
}  // namespace tilvero::e2e
