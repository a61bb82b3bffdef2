// The layout finder the end-to-end tests and the demo read the screen with,
// on drawn screenshots over each kind of desktop they use (a picture that
// encodes its own coordinates, the demo's sample desktop, a photo): it must
// find the grid, the hole and each tile's own offset, so that a tile shifted
// by a pixel shows up as shifted, a missing tile or a wrong hole is
// reported, a sliver of the spare tiles at the screen's edge is not taken
// for a row, and a tile showing only flat colour is not placed by a guess.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <functional>
#include <string>

#include "CaseName.h"
#include "SampleDesktop.h"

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
// `hole` is the cell left without a tile.
QImage DrawPuzzle(const QImage& desktop, QPoint origin, int cols, int rows, QSize cell,
                  const std::function<QPoint(int)>& offset, int extraRows = 0, int hole = 0) {
  QImage shot(desktop.size(), QImage::Format_RGB32);
  shot.fill(kSurface);
  for (int row = 0; row < rows + extraRows; ++row) {
    for (int col = 0; col < cols; ++col) {
      const int tile = row * cols + col;
      if (tile == hole) continue;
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

// The sample desktop draws text and the photo is read by a plugin: both
// need a QGuiApplication.
QGuiApplication& App() {
  static int argc = 1;
  static char name[] = "xdriver_tests";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QGuiApplication(argc, argv);
  }();
  return *app;
}

constexpr QSize kScreen(400, 300);

struct DesktopCase {
  const char* name;
  std::function<QImage()> draw;
  friend void PrintTo(const DesktopCase& desktop, std::ostream* out) { *out << desktop.name; }
};

const DesktopCase kDesktops[] = {
    {"CoordinatePicture", [] { return CoordinatePicture(kScreen.width(), kScreen.height()); }},
    {"SampleDesktop", [] { return demo::SampleDesktop(kScreen).convertToFormat(QImage::Format_RGB32); }},
    {"Photo",
     [] {
       const QImage photo(TILVERO_PHOTO);
       return photo.scaled(kScreen, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
           .convertToFormat(QImage::Format_RGB32);
     }},
};

class Finder : public ::testing::TestWithParam<DesktopCase> {
 protected:
  void SetUp() override {
    App();
    desktop_ = GetParam().draw();
    ASSERT_EQ(desktop_.size(), kScreen) << "could not draw the " << GetParam().name;
  }

  std::optional<PuzzleLayout> Find(const QImage& shot, std::string* why) {
    LayoutClues clues;
    clues.window = QRect(origin_, kScreen + QSize(6, 6));
    return FindLayout(shot, desktop_, clues, why);
  }

  QImage desktop_;
  const QPoint origin_{-3, -3};
};

TEST_P(Finder, FindsTheGridTheHoleAndOneOffset) {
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

TEST_P(Finder, ReportsTilesShowingTheScreenAtAnotherOffset) {
  // The third row one pixel up, and tile 6 alone two pixels left.
  const auto offset = [](int tile) {
    if (tile == 6) return QPoint(-1, 1);
    return tile / 4 == 2 ? QPoint(1, 0) : QPoint(1, 1);
  };
  const QImage shot = DrawPuzzle(desktop_, origin_, 4, 4, QSize(100, 75), offset);
  std::string why;
  const auto layout = Find(shot, &why);
  ASSERT_TRUE(layout.has_value()) << why;
  EXPECT_FALSE(layout->CommonOffset().has_value()) << layout->Describe();
  EXPECT_EQ(layout->TileOffset(5), QPoint(1, 1));
  EXPECT_EQ(layout->TileOffset(6), QPoint(-1, 1));
  EXPECT_EQ(layout->TileOffset(7), QPoint(1, 1));
  EXPECT_EQ(layout->TileOffset(9), QPoint(1, 0));
  // Read against what they showed at the start, the tiles are all home.
  EXPECT_EQ(ReadBoard(shot, desktop_, *layout), HomeBoard(*layout));
}

TEST_P(Finder, LeavesOutTheSpareTilesAtTheScreensEdge) {
  // Four rows of 73 px end 11 px above the screen's bottom edge; the spare
  // tiles below show 8 px of their pictures there.
  const QImage shot = DrawPuzzle(
      desktop_, origin_, 4, 4, QSize(100, 73), [](int) { return QPoint(1, 1); }, 1);
  std::string why;
  const auto layout = Find(shot, &why);
  ASSERT_TRUE(layout.has_value()) << why;
  EXPECT_EQ(layout->Cols(), 4);
  EXPECT_EQ(layout->Rows(), 4);
}

TEST_P(Finder, ReportsAMissingTileAndAWrongHole) {
  const auto home = [](int) { return QPoint(1, 1); };
  QImage missing = DrawPuzzle(desktop_, origin_, 4, 4, QSize(100, 75), home);
  QPainter(&missing).fillRect(QRect(100, 75, 100, 75).translated(origin_), QColor::fromRgb(kSurface));
  const QImage wrongHole = DrawPuzzle(desktop_, origin_, 4, 4, QSize(100, 75), home, 0, 5);
  for (const auto& [what, shot, cells] :
       {std::tuple{"tile 5 missing", missing, " 0 5 ("}, std::tuple{"the hole at cell 5", wrongHole, " 5 ("}}) {
    std::string why;
    EXPECT_FALSE(Find(shot, &why).has_value()) << what;
    EXPECT_NE(why.find(std::string("cells without a picture of the desktop are") + cells), std::string::npos)
        << what << ": " << why;
  }
}

TEST_P(Finder, SaysSoWhenATileShowsOnlyFlatColour) {
  // The stretch of the desktop that tile 6 shows painted one colour.
  QImage flat = desktop_;
  QPainter(&flat).fillRect(QRect(200, 75, 100, 75).translated(origin_ + QPoint(1, 1)).adjusted(-4, -4, 4, 4),
                           QColor(90, 120, 40));
  const QImage shot = DrawPuzzle(flat, origin_, 4, 4, QSize(100, 75), [](int) { return QPoint(1, 1); });
  std::string why;
  EXPECT_FALSE(FindLayout(shot, flat, {QRect(origin_, kScreen + QSize(6, 6))}, &why).has_value());
  EXPECT_NE(why.find("cell 6 shows only stretches that occur at many places"), std::string::npos) << why;
}

INSTANTIATE_TEST_SUITE_P(Desktops, Finder, ::testing::ValuesIn(kDesktops), testing::CaseName());

}  // namespace
}  // namespace tilvero::xdriver
