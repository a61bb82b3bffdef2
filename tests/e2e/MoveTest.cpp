// Moving tiles with the mouse: a tile beside the hole slides into it when
// clicked, once per click or double click; clicks during a slide and clicks
// on other tiles change nothing.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <optional>
#include <thread>

#include "CaseName.h"
#include "PuzzleFixture.h"

namespace tilvero::e2e {
namespace {

using namespace std::chrono_literals;

// A cell, given by column and row.
struct GridSpot {
  int col;
  int row;
  int In(const PuzzleLayout& layout) const { return layout.CellAt(col, row); }
};

struct SlideCase {
  const char* name;
  GridSpot tile;
  friend void PrintTo(const SlideCase& c, std::ostream* out) { *out << c.name; }
};

const SlideCase kSlides[] = {
    {"TileRightOfTheHole", {1, 0}},
    {"TileBelowTheHole", {0, 1}},
};

class SlideIntoHole : public PuzzleTest, public ::testing::WithParamInterface<SlideCase> {};

TEST_P(SlideIntoHole, ClickSlidesTheTileIntoTheHole) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  const int tile = GetParam().tile.In(Layout());
  ASSERT_NO_FATAL_FAILURE(ClickCell(tile));

  const Board expected = xdriver::AfterMove(xdriver::HomeBoard(Layout()), tile);
  WaitForBoard(expected, "after clicking tile " + std::to_string(tile));
  // The tile's old cell is the hole now and shows the surface.
  ExpectSurfaceInCell(Shot(), tile, "the tile's old cell");
}

INSTANTIATE_TEST_SUITE_P(Moves, SlideIntoHole, ::testing::ValuesIn(kSlides), tilvero::testing::CaseName());

struct DoubleClickCase {
  const char* name;
  // Send the second press as soon as the tile has landed (but still within
  // the double-click time) instead of right away.
  bool afterLanding;
  friend void PrintTo(const DoubleClickCase& c, std::ostream* out) { *out << c.name; }
};

const DoubleClickCase kDoubleClicks[] = {
    {"Quick", false},
    {"SecondPressOnceTheTileHasLanded", true},
};

class DoubleClick : public PuzzleTest, public ::testing::WithParamInterface<DoubleClickCase> {};

TEST_P(DoubleClick, MovesTheTileOnce) {
  using namespace std::chrono_literals;
  using Clock = std::chrono::steady_clock;
  ASSERT_NO_FATAL_FAILURE(Launch());
  // The neighbour with the shorter way to go lands sooner.
  const int tile = Layout().TileInnerSize().width() <= Layout().TileInnerSize().height() ? 1 : Layout().Cols();
  X().MovePointer(Layout().CellCentre(tile));
  X().PressButton();
  const auto firstPress = Clock::now();
  std::this_thread::sleep_for(40ms);
  X().ReleaseButton();

  bool landed = false;
  if (GetParam().afterLanding) {
    // Qt counts two presses within 400 ms as a double click; stay well inside.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(firstPress + 250ms - Clock::now());
    landed = xdriver::WaitUntil([&] { return TileIsIn(0, tile); }, left, 2ms);
  } else {
    std::this_thread::sleep_for(60ms);
  }
  X().PressButton();
  const auto secondPress = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - firstPress);
  std::this_thread::sleep_for(40ms);
  X().ReleaseButton();
  std::cout << "[ note     ] second press " << secondPress.count() << " ms after the first, "
            << (landed ? "after" : "before") << " the tile landed\n";

  WaitForBoard(xdriver::AfterMove(xdriver::HomeBoard(Layout()), tile),
               "after double-clicking tile " + std::to_string(tile));
}

INSTANTIATE_TEST_SUITE_P(Moves, DoubleClick, ::testing::ValuesIn(kDoubleClicks), tilvero::testing::CaseName());

// A click that comes while a tile slides into the hole, on a tile beside
// the hole as it was before the slide or as it will be after it.
enum class Beside { WhereTheHoleWas, WhereTheHoleGoes };

struct DuringSlideCase {
  const char* name;
  Beside beside;
  friend void PrintTo(const DuringSlideCase& c, std::ostream* out) { *out << c.name; }
};

const DuringSlideCase kDuringSlide[] = {
    {"BesideWhereTheHoleWas", Beside::WhereTheHoleWas},
    {"BesideWhereTheHoleGoes", Beside::WhereTheHoleGoes},
};

class ClickDuringSlide : public PuzzleTest, public ::testing::WithParamInterface<DuringSlideCase> {
 protected:
  // How far (screen pixels) tile `tile`, sliding left from its home cell,
  // has come: the shift at which its picture shows whole, if any.
  std::optional<int> SlidLeftBy(int tile) {
    const QRect band = Layout().ToScreen(Layout().CellRect(0).united(Layout().CellRect(tile))) &
                       QRect(QPoint(0, 0), ScreenPicture().size());
    const QImage shot = X().GrabRoot(band);
    for (int shift = 0; shift <= Layout().CellRect(tile).width(); ++shift) {
      if (xdriver::CompareTile(shot, ScreenPicture(), Layout(), tile, tile, 1, band.topLeft() + QPoint(shift, 0))
              .Exact()) {
        return shift;
      }
    }
    return std::nullopt;
  }

  void Freeze(bool frozen) {
    ASSERT_EQ(kill(ProgramPid(), frozen ? SIGSTOP : SIGCONT), 0);
    if (frozen) {
      // Stopped once /proc says so; only then is the screen the program's last word.
      ASSERT_TRUE(xdriver::WaitUntil(
          [&] {
            std::ifstream status("/proc/" + std::to_string(ProgramPid()) + "/stat");
            std::string pid, name, state;
            status >> pid >> name >> state;
            return state == "T" || state == "t";
          },
          kPatience, 1ms));
    }
  }
};

// The slide is frozen (the program stopped) a few steps after it began, the
// second click is queued while it stands, and the program goes on: the click
// then certainly arrives mid-slide, however busy the machine. A 4 x 4 grid
// gives the longest slide across (12 steps).
TEST_P(ClickDuringSlide, IsIgnored) {
  using namespace std::chrono_literals;
  LaunchOptions options;
  options.hooked = true;
  options.env = {{"TILVERO_TEST_GRID", "4x4"}};
  ASSERT_NO_FATAL_FAILURE(Launch(options));
  const int sliding = 1;
  const int target = GetParam().beside == Beside::WhereTheHoleWas ? Layout().Cols()  // the hole's other neighbour
                                                                  : 2;               // beside the sliding tile's cell
  // The click must come while the tile has at least half its way to go: a
  // step or two may run after the program goes on before it reads the click.
  const int latest = Layout().CellRect(sliding).width() / 2;

  // The slide's first step shows in a narrow strip along the hole's right
  // edge, below the exit button: a grab of it is quick enough to stop the
  // program early on a busy machine, where a grab of the whole band and a
  // wait for the click's handling let the slide run most of its way.
  const QRect hole = Layout().ToScreen(Layout().CellRect(0));
  const QRect strip = QRect(hole.right() - 1, hole.center().y(), 2, hole.bottom() - hole.center().y()) &
                      QRect(QPoint(0, 0), ScreenPicture().size());
  bool frozenMidSlide = false;
  for (int attempt = 1; attempt <= 5 && !frozenMidSlide; ++attempt) {
    const QImage atRest = X().GrabRoot(strip);
    Note("click on cell " + std::to_string(sliding));
    X().Click(Layout().CellCentre(sliding));
    ASSERT_TRUE(xdriver::WaitUntil([&] { return X().GrabRoot(strip) != atRest; }, kPatience, 1ms))
        << "tile " << sliding << " did not start to slide";
    ASSERT_NO_FATAL_FAILURE(Freeze(true));
    std::optional<int> shift;
    shift = SlidLeftBy(sliding);
    Note("slide frozen with tile " + std::to_string(sliding) + " moved " +
         (shift ? std::to_string(*shift) + " px" : std::string("out of sight")));
    frozenMidSlide = shift && *shift <= latest;
    if (frozenMidSlide) break;
    // Too late: let it land, slide it home again and try once more.
    ASSERT_NO_FATAL_FAILURE(Freeze(false));
    WaitForBoard(xdriver::AfterMove(xdriver::HomeBoard(Layout()), sliding), "the slide let go");
    ASSERT_NO_FATAL_FAILURE(ClickCell(0));
    WaitForBoard(xdriver::HomeBoard(Layout()), "tile " + std::to_string(sliding) + " back home");
  }
  ASSERT_TRUE(frozenMidSlide) << "five slides in a row went further than " << latest
                              << " px before the program could be stopped";

  Note("click on cell " + std::to_string(target) + " while frozen");
  X().Click(Layout().CellCentre(target));
  ASSERT_NO_FATAL_FAILURE(Freeze(false));
  ASSERT_TRUE(InputHandled()) << "the program did not handle the click after going on";
  WaitForBoard(xdriver::AfterMove(xdriver::HomeBoard(Layout()), sliding),
               "after clicking tile " + std::to_string(target) + " while tile " + std::to_string(sliding) + " slid");
}

INSTANTIATE_TEST_SUITE_P(Moves, ClickDuringSlide, ::testing::ValuesIn(kDuringSlide), tilvero::testing::CaseName());

// A press and a release that do not make a click on a tile beside the hole.
struct IdleCase {
  const char* name;
  GridSpot press;
  GridSpot release;
  friend void PrintTo(const IdleCase& c, std::ostream* out) { *out << c.name; }
};

const IdleCase kIdleClicks[] = {
    {"DiagonalToTheHole", {1, 1}, {1, 1}},
    {"TwoCellsRight", {2, 0}, {2, 0}},
    {"TwoCellsDown", {0, 2}, {0, 2}},
    {"PressBesideReleaseOnAnotherTile", {1, 0}, {0, 1}},
};

class IdleClick : public PuzzleTest, public ::testing::WithParamInterface<IdleCase> {};

TEST_P(IdleClick, MovesNothing) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  const IdleCase& c = GetParam();
  X().MovePointer(Layout().CellCentre(c.press.In(Layout())));
  X().PressButton();
  X().MovePointer(Layout().CellCentre(c.release.In(Layout())));
  X().ReleaseButton();
  // Then a proper click on tile 1. Events are handled in order, so once
  // tile 1 has moved the first gesture has had its effect, if any: had it
  // moved a tile, the board could not be the home board with one swap.
  // The click lands away from the first press, so that the two presses
  // cannot make a double click.
  ASSERT_NO_FATAL_FAILURE(ClickAt(Layout().CellCentre(1) + QPoint(16, 16), "click on cell 1"));
  WaitForBoard(xdriver::AfterMove(xdriver::HomeBoard(Layout()), 1), "after the gesture and a click on tile 1");
}

INSTANTIATE_TEST_SUITE_P(Moves, IdleClick, ::testing::ValuesIn(kIdleClicks), tilvero::testing::CaseName());

}  // namespace
}  // namespace tilvero::e2e
