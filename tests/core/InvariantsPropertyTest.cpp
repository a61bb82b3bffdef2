// A long random game on every grid size: shuffle ticks, slide ticks and
// clicks on random tiles interleaved, with the puzzle's invariants checked
// every time it is idle.

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "FakeWindow.h"

namespace tilvero::testing {
namespace {

// The invariants that hold whenever the puzzle is idle; an empty string
// when all hold.
std::string BrokenInvariant(const StartedPuzzle& p, const std::array<FakeTile, 64>& start) {
  // Returning a text rather than asserting here lets the caller add the move count to the failure,
  // and the first broken rule ends the search.
  const Puzzle& puzzle = p.puzzle;
  const int cells = puzzle.GridCols * puzzle.GridRows;
  if (puzzle.Board(puzzle.HoleCol, puzzle.HoleRow) != 0) return "hole cell not 0";
  std::set<int> seen;
  // Indices 0 and 9 are the ring around the largest, 8 × 8 grid. On a 4 × 4 grid columns and rows
  // 5 to 8 count as ring too and must also hold 0.
  for (int r = 0; r <= 9; ++r) {
    for (int c = 0; c <= 9; ++c) {
      const int tile = puzzle.Board(c, r);
      const bool inGrid = c >= 1 && c <= puzzle.GridCols && r >= 1 && r <= puzzle.GridRows;
      if (!inGrid) {
        if (tile != 0) return "ring cell not 0";
        continue;
      }
      // The grid has as many cells as there are allowed numbers, so being in range and never
      // repeated proves that each number from 0 to cells - 1 occurs exactly once.
      if (tile < 0 || tile >= cells || !seen.insert(tile).second) return "board not a permutation";
      // Tile 0 is checked like the others: the hidden hole tile has to lie at the hole's cell.
      const int32_t left = (c - 1) * puzzle.TileWidth, top = (r - 1) * puzzle.TileHeight;
      if (p.LeftOf(tile) != left || p.TopOf(tile) != top) return "tile " + std::to_string(tile) + " not at its cell";
    }
  }
  for (int k = cells; k < 64; ++k) {
    if (p.platform.window.tiles[k].left != start[k].left || p.platform.window.tiles[k].top != start[k].top)
      return "spare tile moved";
  }
  return "";
}

// Codes pair up as 1 with 2 and 3 with 4. The starting value 0 gives -1, which is no code, so the
// first shuffle move is not restricted.
constexpr int32_t Opposite(int32_t code) { return code % 2 == 1 ? code + 1 : code - 1; }

class LongRandomGame : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(LongRandomGame, KeepsEveryInvariant) {
  const auto [cols, rows] = GetParam();
  StartedPuzzle p(cols, rows, 1366, 768);
  p.random.ContinueWithSeed(static_cast<uint64_t>(cols * 10 + rows));
  const auto start = p.Window().tiles;
  std::mt19937 user(static_cast<uint32_t>(rows * 10 + cols));

  constexpr int kShuffleMoves = 12000;  // per grid size; 300,000 over all 25
  int shuffleMoves = 0, clickMoves = 0;
  int32_t previousShuffleCode = 0;
  while (shuffleMoves < kShuffleMoves) {
    const unsigned action = user() % 16;
    // Must be read before the action, which may itself start a slide.
    const bool wasIdle = !p.puzzle.Sliding;
    if (action < 10) {
      p.puzzle.SlideTick();
    } else if (action < 14) {
      p.puzzle.ShuffleTick();
      if (wasIdle) {
        ++shuffleMoves;
        ASSERT_NE(p.puzzle.ShuffleDir, Opposite(previousShuffleCode)) << "shuffle took back its last move";
        previousShuffleCode = p.puzzle.ShuffleDir;
      }
    } else {
      // Covers the hole tile and the spare tiles as well, so many of these clicks are refused.
      p.puzzle.ClickTile(static_cast<int16_t>(user() % 64));
      if (wasIdle && p.puzzle.Sliding) ++clickMoves;
    }
    // During a slide the board already holds the finished move while the tile is still on its way,
    // so positions and board agree only when idle.
    if (!p.puzzle.Sliding) {
      const std::string broken = BrokenInvariant(p, start);
      ASSERT_EQ(broken, "") << "after " << shuffleMoves << " shuffle moves";
    }
  }
  EXPECT_GT(clickMoves, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryGrid, LongRandomGame, ::testing::Combine(::testing::Range(4, 9), ::testing::Range(4, 9)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& row) {
                           return std::to_string(std::get<0>(row.param)) + "x" + std::to_string(std::get<1>(row.param));
                         });

}  // namespace
}  // namespace tilvero::testing
