// The random shuffle: while switched on, every tick that finds the puzzle
// idle slides one random neighbour of the hole into it, never taking back
// the shuffle move just before.

#include <cmath>

#include "Captions.h"
#include "Checked.h"
#include "Puzzle.h"

namespace tilvero {

namespace {

// Codes 1..4 name the neighbour that moves: left, right, above, below.
// Codes 1/2 and 3/4 undo each other.
constexpr int32_t OppositeOf(int32_t code) { return code + ((code % 2 == 1) ? 1 : -1); }

}  // namespace

void Puzzle::ShuffleTick() {
  if (Sliding) return;

  LastShuffleDir = ShuffleDir;
  do {
    ShuffleDir = Add<int32_t>(Round<int32_t>(std::floor(4.0 * random_.Draw())), 1);
    MovingTile = 0;
    if (ShuffleDir == 1 && LastShuffleDir != OppositeOf(1)) MovingTile = Board(Sub<int32_t>(HoleCol, 1), HoleRow);
    if (ShuffleDir == 2 && LastShuffleDir != OppositeOf(2)) MovingTile = Board(Add<int32_t>(HoleCol, 1), HoleRow);
    if (ShuffleDir == 3 && LastShuffleDir != OppositeOf(3)) MovingTile = Board(HoleCol, Sub<int16_t>(HoleRow, 1));
    if (ShuffleDir == 4 && LastShuffleDir != OppositeOf(4)) MovingTile = Board(HoleCol, Add<int16_t>(HoleRow, 1));
  } while (MovingTile <= 0);
  MoveTile();
}

void Puzzle::ToggleShuffle() {
  ShuffleSwitch& controls = Shuffle();
  if (controls.Shuffling()) {
    controls.SetShuffling(false);
    controls.SetShuffleCaption(captions::kShuffleAgain);
  } else {
    controls.SetShuffling(true);
    controls.SetShuffleCaption(captions::kStop);
  }
}

}  // namespace tilvero
