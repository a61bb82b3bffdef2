// The push rule: a push moves the tile beside the hole on the side it comes
// from into the hole, as a finger would (Left the one right of the hole).
// It is a click on that tile, so it follows the move rule: a push during a
// slide is dropped, and one that comes from beyond the grid's edge reads the
// ring of zeros there and moves nothing.

#include "Checked.h"
#include "Puzzle.h"

namespace tilvero {

namespace {

// The tile a push in `direction` moves, or 0 where the cell it comes from is
// the ring.
int16_t TileToPush(const PuzzleState& state, PushDirection direction) {
  switch (direction) {
    case PushDirection::Left:
      return state.Board(Add<int32_t>(state.HoleCol, 1), state.HoleRow);
    case PushDirection::Right:
      return state.Board(Sub<int32_t>(state.HoleCol, 1), state.HoleRow);
    case PushDirection::Up:
      return state.Board(state.HoleCol, Add<int16_t>(state.HoleRow, 1));
    case PushDirection::Down:
      return state.Board(state.HoleCol, Sub<int16_t>(state.HoleRow, 1));
  }
  return 0;
}

}  // namespace

void Puzzle::PushTile(PushDirection direction) { ClickTile(TileToPush(*this, direction)); }

}  // namespace tilvero
