// Playing with the keyboard: each arrow key pushes the tile beside the hole
// on the side it comes from (Left the one right of the hole) into it; a key
// with no tile on that side moves nothing.

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <string>

#include "WinePuzzle.h"

namespace tilvero::wine {
namespace {

struct ArrowKey {
  const char* name;
  unsigned long keysym;
  // The side of the hole the pushed tile lies on, in cells.
  int dCol;
  int dRow;
};

constexpr ArrowKey kLeft{"Left", XK_Left, 1, 0};
constexpr ArrowKey kRight{"Right", XK_Right, -1, 0};
constexpr ArrowKey kUp{"Up", XK_Up, 0, 1};
constexpr ArrowKey kDown{"Down", XK_Down, 0, -1};

class ArrowKeys : public WinePuzzleTest {
 protected:
  // The board once `key` has had its effect on `board`.
  Board AfterKey(const Board& board, const ArrowKey& key) const {
    const int hole = xdriver::HoleOf(board);
    const int col = Layout().ColOf(hole) + key.dCol, row = Layout().RowOf(hole) + key.dRow;
    if (col < 0 || col >= Layout().Cols() || row < 0 || row >= Layout().Rows()) return board;
    return xdriver::AfterMove(board, board[static_cast<size_t>(Layout().CellAt(col, row))]);
  }

  // Taps `key` and waits until the board is `board` after it and at rest,
  // so that the next key finds no slide running.
  void Tap(Board& board, const ArrowKey& key) {
    Note(std::string("key ") + key.name);
    X().TapKey(key.keysym);
    ASSERT_TRUE(InputHandled()) << "the program did not take the key " << key.name << " within 30 s";
    board = AfterKey(board, key);
    WaitForBoard(board, std::string("after the key ") + key.name);
  }
};

// Round a square of four cells: the hole goes right, down, left and up, back
// to its corner, so every key pushes a tile. At the corner Right and Down
// find none; the Left after them shows they moved nothing, since the keys
// are taken in order.
TEST_F(ArrowKeys, PushTilesIntoTheHole) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  FocusWindow();
  Board board = xdriver::HomeBoard(Layout());
  for (const ArrowKey& key : {kLeft, kUp, kRight, kDown}) ASSERT_NO_FATAL_FAILURE(Tap(board, key));
  ASSERT_EQ(xdriver::HoleOf(board), 0);

  Note("keys Right and Down at the corner, then Left");
  X().TapKey(XK_Right);
  X().TapKey(XK_Down);
  ASSERT_NO_FATAL_FAILURE(Tap(board, kLeft));
}

}  // namespace
}  // namespace tilvero::wine
