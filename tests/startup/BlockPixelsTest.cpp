// Where a tile's block of the screen lands in device pixels, at the
// ratios a window is drawn at without scaling the picture: the tiles of
// the first row and column, which lie partly outside the window (their
// corner at a negative, mostly fractional device position), a tile inside,
// and tiles that the picture's edge cuts.
//
// The window of these cases is a full-screen one whose surface lies 3
// pixels up and left of it: a tile that lies at `window` in the window
// shows the block at `window + (3, 3)` of the screen, its inner area 2
// pixels in from its edges.

#include <gtest/gtest.h>

#include <ostream>

#include "BlockPixels.h"
#include "CaseName.h"

namespace tilvero {

void PrintTo(const PixelRect& r, std::ostream* out) {
  *out << r.x << ", " << r.y << ", " << r.width << " x " << r.height;
}

namespace testing {
namespace {

constexpr PixelRect kInner{2, 2, 76, 80};  // in a tile of 80 × 84
constexpr PixelSize kPicture{840, 630};    // the whole screen, in its own pixels
constexpr int32_t kSurface = -3;           // the surface's place on the window, across and down
constexpr PixelSize kTile{80, 84};

struct Placement {
  const char* name;
  double ratio;
  int32_t windowX, windowY;  // the tile's corner on the window, in tile pixels
  PixelRect inside, target, source;
};

class BlockLands : public ::testing::TestWithParam<Placement> {};

TEST_P(BlockLands, OnWholeDevicePixels) {
  const Placement& c = GetParam();
  const DevicePoint origin{c.windowX * c.ratio, c.windowY * c.ratio};
  const PixelRect block{c.windowX - kSurface, c.windowY - kSurface, kTile.width, kTile.height};
  const BlockPixels placed = PlaceBlock(c.ratio, origin, kInner, block, kPicture);
  EXPECT_EQ(placed.inside, c.inside);
  if (c.target.Empty()) {
    EXPECT_TRUE(placed.target.Empty()) << ::testing::PrintToString(placed.target);
    EXPECT_TRUE(placed.source.Empty()) << ::testing::PrintToString(placed.source);
    return;
  }
  EXPECT_EQ(placed.target, c.target);
  EXPECT_EQ(placed.source, c.source);
}

INSTANTIATE_TEST_SUITE_P(
    Ratios, BlockLands,
    ::testing::Values(
        // The first row: the corner 3 pixels above the window.
        Placement{"Ratio1FirstRow", 1.0, 77, -3, {79, -1, 76, 80}, {79, -1, 76, 80}, {80, 0, 76, 80}},
        Placement{"Ratio1_25FirstRow", 1.25, 77, -3, {99, -1, 95, 100}, {99, -1, 95, 100}, {100, 0, 95, 100}},
        Placement{"Ratio1_5FirstRow", 1.5, 77, -3, {119, -1, 114, 120}, {119, -1, 114, 120}, {120, 0, 114, 120}},
        Placement{"Ratio1_75FirstRow", 1.75, 77, -3, {138, -2, 133, 140}, {138, -2, 133, 140}, {140, 0, 133, 140}},
        Placement{"Ratio2FirstRow", 2.0, 77, -3, {158, -2, 152, 160}, {158, -2, 152, 160}, {160, 0, 152, 160}},
        // The first column: the corner 3 pixels left of the window.
        Placement{"Ratio1FirstColumn", 1.0, -3, 81, {-1, 83, 76, 80}, {-1, 83, 76, 80}, {0, 84, 76, 80}},
        Placement{"Ratio1_25FirstColumn", 1.25, -3, 81, {-1, 104, 95, 100}, {-1, 104, 95, 100}, {0, 105, 95, 100}},
        Placement{"Ratio1_5FirstColumn", 1.5, -3, 81, {-1, 125, 114, 120}, {-1, 125, 114, 120}, {0, 126, 114, 120}},
        Placement{"Ratio1_75FirstColumn", 1.75, -3, 81, {-2, 145, 133, 140}, {-2, 145, 133, 140}, {0, 147, 133, 140}},
        Placement{"Ratio2FirstColumn", 2.0, -3, 81, {-2, 166, 152, 160}, {-2, 166, 152, 160}, {0, 168, 152, 160}},
        // The corner tile, outside the window on both sides.
        Placement{"Ratio1_5Corner", 1.5, -3, -3, {-1, -1, 114, 120}, {-1, -1, 114, 120}, {0, 0, 114, 120}},
        // Inside the window: the same shift as the edges' at each ratio.
        Placement{"Ratio1_25Inside", 1.25, 77, 81, {99, 104, 95, 100}, {99, 104, 95, 100}, {100, 105, 95, 100}},
        Placement{"Ratio1_5Inside", 1.5, 77, 81, {119, 125, 114, 120}, {119, 125, 114, 120}, {120, 126, 114, 120}},
        Placement{"Ratio1_75Inside", 1.75, 77, 81, {138, 145, 133, 140}, {138, 145, 133, 140}, {140, 147, 133, 140}},
        // Cut by the picture's right edge (560 screen pixels at 1.5): the
        // rest of the inner area is no part of the target.
        Placement{
            "Ratio1_5CutAtTheRight", 1.5, 517, 81, {779, 125, 114, 120}, {779, 125, 60, 120}, {780, 126, 60, 120}},
        Placement{
            "Ratio1_75CutAtTheBottom", 1.75, 77, 337, {138, 593, 133, 140}, {138, 593, 133, 35}, {140, 595, 133, 35}},
        // Wholly below the picture: nothing of it to show.
        Placement{"Ratio1_5BelowThePicture", 1.5, 77, 437, {119, 659, 114, 120}, {}, {}}),
    CaseName());

}  // namespace
}  // namespace testing
}  // namespace tilvero
