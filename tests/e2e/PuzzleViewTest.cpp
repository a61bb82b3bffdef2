// The layout finder the end-to-end tests read the screen with, on drawn
// screenshots: it must find the grid, the hole and each tile's own offset,
// so that a tile shifted by a pixel shows up as shifted and a sliver of the
// spare tiles at the screen's edge is not taken for a row.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <functional>
#include <string>

#include "xdriver/PuzzleView.h"
#include "xdriver/TestPicture.h"

namespace tilvero::xdriver {
namespace {

constexpr QRgb kFrame = 0xffa0a0a0;    // the tiles' grey frame
constexpr QRgb kSurface = 0xff1e5ac8;  // the window's surface: names no coordinate on a small screen

// A screenshot of a puzzle window whose surface starts at `origin` on a
// `screen`-sized screen: `cols` x `rows` cells of `cell` pixels, the top-left
// one the hole, tile k showing the desktop at offset(k) inside a 2-px frame;
// then `extraRows` more rows of tiles beyond the grid.
QImage DrawPuzzle(const QImage& desktop, QPoint origin, int cols, int rows, QSize cell,
                  const std::function<QPoint(int)>& offset, int extraRows = 0) {
  QImage shot(desktop.size(), QImage::Format_RGB32);
  shot.fill(kSurface);
  for (int row = 0; row < rows + extraRows; ++row) {
    for (int col = 0; col < cols; ++col) {
      const int tile = row * cols + col;
      if (tile == 0) continue;
      const QRect frame = QRect(QPoint(col * cell.width(), row * cell.height()), cell).translated(origin);
      const QRect inner = frame.adjusted(kTileBorder, kTileBorder, -kTileBorder, -kTileBorder);
      for (int y = frame.top(); y <= frame.bottom(); ++y) {
        for (int x = frame.left(); x <= frame.right(); ++x) {
          const QPoint p(x, y);
          if (!shot.rect().contains(p)) continue;
          const QPoint from = p + offset(tile);
          shot.setPixel(p, inner.contains(p) && desktop.rect().contains(from) ? desktop.pixel(from) : kFrame);
        }
      }
    }
  }
  return shot;
}

class Finder : public ::testing::Test {
 protected:
  const QImage desktop_ = CoordinatePicture(400, 300);
  const QPoint origin_{-3, -3};

  std::optional<PuzzleLayout> Find(const QImage& shot, std::string* why) {
    LayoutClues clues;
    clues.window = QRect(origin_, QSize(406, 306));
    return FindLayout(shot, desktop_, clues, why);
  }
};

TEST_F(Finder, FindsTheGridTheHoleAndOneOffset) {
  const QImage shot = DrawPuzzle(desktop_, origin_, 4, 4, QSize(100, 75), [](int) { return QPoint(1, 1); });
  std::string why;
  const auto layout = Find(shot, &why);
  ASSERT_TRUE(layout.has_value()) << why;
  EXPECT_EQ(layout->Cols(), 4);
  EXPECT_EQ(layout->Rows(), 4);
  EXPECT_EQ(layout->WindowOrigin(), origin_);
  // Window pixels; the first column's and row's off-screen sides by the
  // tiles' common size.
  EXPECT_EQ(layout->InnerRect(5), QRect(102, 77, 96, 71));
  EXPECT_EQ(layout->InnerRect(0), QRect(2, 2, 96, 71));
  ASSERT_TRUE(layout->CommonOffset().has_value()) << layout->Describe();
  EXPECT_EQ(*layout->CommonOffset(), QPoint(1, 1));
  EXPECT_EQ(ReadBoard(shot, desktop_, *layout), HomeBoard(*layout));
}

TEST_F(Finder, ReportsATileRowShowingTheScreenAtAnotherOffset) {
  const auto offset = [](int tile) { return tile / 4 == 2 ? QPoint(1, 0) : QPoint(1, 1); };
  const QImage shot = DrawPuzzle(desktop_, origin_, 4, 4, QSize(100, 75), offset);
  std::string why;
  const auto layout = Find(shot, &why);
  ASSERT_TRUE(layout.has_value()) << why;
  EXPECT_FALSE(layout->CommonOffset().has_value()) << layout->Describe();
  EXPECT_EQ(layout->TileOffset(5), QPoint(1, 1));
  EXPECT_EQ(layout->TileOffset(9), QPoint(1, 0));
  // Read against what they showed at the start, the tiles are all home.
  EXPECT_EQ(ReadBoard(shot, desktop_, *layout), HomeBoard(*layout));
}

TEST_F(Finder, LeavesOutTheSpareTilesAtTheScreensEdge) {
  // Four rows of 73 px end 11 px above the screen's bottom edge; the spare
  // tiles below show 8 px of their pictures there.
  const QImage shot =
      DrawPuzzle(desktop_, origin_, 4, 4, QSize(100, 73), [](int) { return QPoint(1, 1); }, 1);
  std::string why;
  const auto layout = Find(shot, &why);
  ASSERT_TRUE(layout.has_value()) << why;
  EXPECT_EQ(layout->Cols(), 4);
  EXPECT_EQ(layout->Rows(), 4);
}

TEST_F(Finder, FailsUnlessOnlyTheTopLeftCellLacksATile) {
  QImage shot = DrawPuzzle(desktop_, origin_, 4, 4, QSize(100, 75), [](int) { return QPoint(1, 1); });
  QPainter(&shot).fillRect(QRect(100, 75, 100, 75).translated(origin_), QColor::fromRgb(kSurface));
  std::string why;
  EXPECT_FALSE(Find(shot, &why).has_value());
  EXPECT_NE(why.find("cells without a picture"), std::string::npos) << why;
}

}  // namespace
}  // namespace tilvero::xdriver
