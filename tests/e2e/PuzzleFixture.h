#pragma once
// A test that runs the real program on its own Xvfb, with a screen that
// shows the coordinate picture, and drives it with real input.
//
// Each test gets a fresh X server and a fresh program. What it leaves
// behind -- the program's and the server's output, and a screenshot when
// the test failed -- lands in $TILVERO_E2E_ARTIFACTS (default
// /tmp/tilvero-e2e)/<suite>.<test>/.
//
// Every failure message names what the run drew (screen, DPI, grid) and
// the test prints the actions it took, so a failure can be replayed:
// TILVERO_E2E_GRID=CxR makes every test that lets the program draw its
// grid run the test build with that grid instead.

#include <gtest/gtest.h>

#include <QImage>
#include <QSize>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "xdriver/Poll.h"
#include "xdriver/Process.h"
#include "xdriver/PuzzleView.h"
#include "xdriver/XClient.h"
#include "xdriver/Xvfb.h"

namespace tilvero::e2e {

using xdriver::Board;
using xdriver::PuzzleLayout;

inline constexpr auto kPatience = std::chrono::seconds(20);

struct ScreenSize {
  const char* name;
  int width;
  int height;
  friend void PrintTo(const ScreenSize& s, std::ostream* out) { *out << s.name; }
};

// How to set up the X server and start the program.
struct LaunchOptions {
  QSize screen{1280, 1024};
  // Announced to programs as Xft.dpi, which Qt takes as the screen's DPI.
  double dpi = 96;
  // openbox manages the windows; otherwise there is no window manager.
  bool windowManager = false;
  // A dock this many pixels high along the screen's bottom edge, as a task
  // bar is, showing a picture of its own; 0 for none.
  int dockHeight = 0;
  // The program with test hooks (tilvero_hooked) instead of the program.
  bool hooked = false;
  // More environment for the program, e.g. the hooks' variables; no value
  // removes a variable.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  // Runs the program through this command (e.g. strace and its options),
  // the program's path and nothing else appended.
  std::vector<std::string> wrapper;
  // Added to the sanitizer options the program runs with.
  std::string asanOptions;
  // More arguments for the X server, and a command to run it through.
  xdriver::XvfbExtras server;
};

// Fails the test (non-fatally) unless `window` covers the screen and
// overhangs each of its edges by the same few pixels (a side may lose one
// to rounding).
void ExpectEvenOverhang(QRect window, QSize screen);

// Fails the test (non-fatally) unless every tile's picture, every pixel of
// it inside the frame that no button covers, shows the desktop at one
// offset common to all tiles: pixel p showing the desktop's p + offset, as
// the colours of the coordinate picture tell. Prints that offset, or the
// tiles' own offsets when they differ, under `name`.
void ExpectOneOffset(const PuzzleLayout& layout, const QImage& shot, const QImage& desktop, const std::string& name);

class PuzzleTest : public ::testing::Test {
 protected:
  // Starts an X server with a `screen`-sized screen showing the coordinate
  // picture, starts the program on it and waits until its window shows the
  // untouched puzzle and keeps still. Use as ASSERT_NO_FATAL_FAILURE(Launch()).
  void Launch(QSize screen = QSize(1280, 1024));
  void Launch(const LaunchOptions& options);
  void TearDown() override;

  // Launch() in steps, for tests that start the program more than once on
  // one X server: the server (and window manager); the program, whose
  // output goes to <artifacts>/<logName>.log; the wait for its puzzle.
  void StartDisplay(const LaunchOptions& options);
  void StartProgram(const LaunchOptions& options, const std::string& logName = "tilvero");
  void WaitForPuzzle();
  // Ends the program (SIGTERM) and forgets its window.
  void StopProgram();

  // Whether the program has handled every input event sent so far: its
  // window answers a ping, which it reads after them.
  bool InputHandled();
  // Clicks at `at` (screen pixels) and fails the test unless the program
  // handles the click; `what` names it in the action log and messages.
  void ClickAt(QPoint at, const std::string& what);
  void ClickCell(int cell) { ClickAt(Layout().CellCentre(cell), "click on cell " + std::to_string(cell)); }
  // Notes an action for the log printed when the test fails.
  void Note(const std::string& action) { actions_.push_back(action); }
  // Of the two tiles beside the hole at the start (right of it and below
  // it), the one whose cell, once it has left, shows the most of the
  // window's surface uncovered by the buttons and the label.
  int NeighbourLeavingMostSurface();

  // The test ends the program itself; don't count its exit as a failure.
  void ExpectExit() { exitExpected_ = true; }

  xdriver::XClient& X() { return *x_; }
  const std::string& Display() const { return xvfb_->Display(); }
  // What was started for the X server: the server, or the wrapper that runs it.
  pid_t ServerPid() const { return xvfb_->Server().Pid(); }
  // What was started: the program, or the wrapper that runs it.
  xdriver::Process& Program() { return *program_; }
  // The program's own process id (the wrapper's child when there is one).
  pid_t ProgramPid() const { return programPid_; }
  const PuzzleLayout& Layout() const { return *layout_; }
  const xdriver::WindowInfo& Window() const { return *window_; }
  // What the screen showed before the program started.
  const QImage& ScreenPicture() const { return screen_; }
  // The dock, when the options asked for one.
  xdriver::WindowId Dock() const { return dock_; }
  // The picture the program draws on its surface, at window (0, 0).
  const QImage& Background();
  // The still screenshot taken once the puzzle was up.
  const QImage& OpeningShot() const { return openingShot_; }
  // Checks the opening screenshot: the hole top left, and every other cell
  // of the grid showing, pixel for pixel, the block of the screen its tile
  // was filled from.
  void ExpectOpeningBoard();

  QImage Shot();
  Board ReadBoard(const QImage& shot, const Board* hint = nullptr) const;

  // Waits until the screen shows `expected` and keeps still; fails the test
  // (non-fatally) when it does not within the patience, or when the screen
  // comes to rest showing something else.
  void WaitForBoard(const Board& expected, const std::string& what);
  // Fails the test unless the hole's cell shows the window's surface.
  void ExpectSurfaceInCell(const QImage& shot, int cell, const std::string& what);

  // Whether `tile`'s picture fills `cell` exactly right now; grabs only that
  // cell, so it is quick enough to poll during a slide.
  bool TileIsIn(int cell, int tile);

  // Moves the pointer onto a tile far from the buttons, so that they are
  // photographed without hover highlights.
  void ParkPointer();

  // Clicks on the shuffle button and waits until a tile has left home;
  // `moved`, when given, gets the screenshot that showed it. Use as
  // ASSERT_NO_FATAL_FAILURE(StartShuffle()).
  void StartShuffle(QImage* moved = nullptr);
  // Clicks on the shuffle button again, away from where the first click
  // was (two presses there could make a double click), and waits for the
  // board at rest as WaitForRestingBoard does; `still` gets its screenshot.
  void StopShuffle(const std::string& what, QImage* still = nullptr);

  // Reads the board from a still screenshot and fails the test (non-fatally)
  // unless every cell but one shows exactly one tile's block, all of them
  // different, and the one left shows the window's surface. Returns the
  // board read.
  Board ExpectPermutation(const QImage& shot, const std::string& what);

  // Once the shuffle has been switched off: waits until the program has
  // handled every click, every tile has landed in a cell and the screen
  // keeps still, then checks the board as ExpectPermutation does. Returns
  // the still screenshot.
  QImage WaitForRestingBoard(const std::string& what);

  // A private directory, mode 0700, that the program gets as its
  // XDG_RUNTIME_DIR.
  std::filesystem::path RuntimeDir() const { return artifacts_ / "runtime"; }

  std::filesystem::path Artifacts() const { return artifacts_; }
  void SaveShot(const QImage& shot, const std::string& name) const;

 private:
  std::filesystem::path artifacts_;
  std::unique_ptr<xdriver::Xvfb> xvfb_;
  std::unique_ptr<xdriver::XClient> x_;
  std::unique_ptr<xdriver::Process> windowManager_;
  std::unique_ptr<xdriver::Process> program_;
  pid_t programPid_ = 0;
  // The DPI the program is told (Xft.dpi).
  double dpi_ = 96;
  std::optional<xdriver::WindowInfo> window_;
  std::optional<PuzzleLayout> layout_;
  QImage screen_;
  xdriver::WindowId dock_ = 0;
  QImage background_;
  QImage openingShot_;
  QImage lastShot_;
  bool exitExpected_ = false;
  // Names the draw in every failure message from the opening on.
  std::optional<::testing::ScopedTrace> drawnTrace_;
  std::vector<std::string> actions_;
};

}  // namespace tilvero::e2e
