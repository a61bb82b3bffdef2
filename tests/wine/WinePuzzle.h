#pragma once
// A test that runs the Windows program (tilvero.exe) under Wine on its own
// Xvfb, with a screen that shows the coordinate picture, and drives it with
// real input through XTest, as tests/e2e does for the Qt program.
//
// Each test gets a fresh X server and its own copy of a template wine
// prefix (a prefix keeps the display's settings in its server, so two
// tests on two X servers must not share one); its wine server and every
// wine process of it are ended afterwards and the copy deleted. What a test
// leaves behind (the program's output, a screenshot when it failed) lands
// in $TILVERO_E2E_ARTIFACTS (default /tmp/tilvero-e2e)/windows.<suite>.<test>/.
//
// The program draws its grid at random, and every grid must pass: each
// failure message names the grid, the tile pictures and their offsets.
// TILVERO_WINDOWS_EXE names another program to run than the build's.

#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <QSize>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "xdriver/Poll.h"
#include "xdriver/Process.h"
#include "xdriver/PuzzleView.h"
#include "xdriver/XClient.h"
#include "xdriver/Xvfb.h"

namespace tilvero::wine {

using xdriver::Board;
using xdriver::PuzzleLayout;
using namespace std::chrono_literals;

// How long the screen may take to show what a step is waiting for. Wine
// paints up to half a second after mapping a window on a busy machine;
// this holds at a load average of 8.
inline constexpr auto kPatience = std::chrono::milliseconds(30s);
// From the start of the program to its window: under a second on an idle
// machine, once the prefix's own processes run.
inline constexpr auto kStartPatience = std::chrono::milliseconds(90s);

// The X server's screen and the density the prefix gives Wine's programs
// (there is a template prefix for each: 96 and 144).
struct WineDesktop {
  QSize screen{1280, 1024};
  int dpi = 96;
  // The X server's monitors, the primary first, at 96 DPI; none: the
  // screen is one monitor.
  std::vector<QRect> monitors;
};

class WinePuzzleTest : public ::testing::Test {
 protected:
  // Starts the X server with the coordinate picture, brings up a copy of the
  // prefix, starts the program and waits until its window shows the
  // untouched puzzle and keeps still. Use as ASSERT_NO_FATAL_FAILURE(Launch()).
  void Launch(const WineDesktop& desktop = {});
  // Starts the program's test build (tilvero_hooked.exe) with the hooks it
  // reads from `hooks` (name, value), and waits only until its window is
  // up and keeps still: its tiles need not show the screen.
  using Hooks = std::vector<std::pair<std::string, std::string>>;
  void LaunchHooked(const WineDesktop& desktop, const Hooks& hooks);
  void TearDown() override;

  xdriver::XClient& X() { return *x_; }
  // The wine64 process running the program; its exit status is the program's.
  xdriver::Process& Program() { return *program_; }
  const xdriver::WindowInfo& Window() const { return *window_; }
  const PuzzleLayout& Layout() const { return *layout_; }
  // What the screen showed before the program started.
  const QImage& ScreenPicture() const { return screen_; }
  // The still screenshot taken once the puzzle was up.
  const QImage& OpeningShot() const { return openingShot_; }
  // The picture the program draws on its surface, at window (0, 0).
  const QImage& Background();

  // The test ends the program itself; don't count its exit as a failure.
  void ExpectExit() { exitExpected_ = true; }
  // Notes an action for the log printed when the test fails.
  void Note(const std::string& action) { actions_.push_back(action); }

  // Whether the program has read every input event sent so far: Wine
  // answers a ping once it has taken the events before it off the X queue.
  bool InputHandled();
  void ClickAt(QPoint at, const std::string& what);
  void ClickCell(int cell) { ClickAt(Layout().CellCentre(cell), "click on cell " + std::to_string(cell)); }
  // Gives the window the keyboard focus, as a window manager would.
  void FocusWindow();
  // Moves the pointer onto a tile far from the buttons.
  void ParkPointer();

  QImage Shot();
  Board ReadBoard(const QImage& shot, const Board* hint = nullptr) const;
  // Waits until the screen shows `expected` and keeps still; fails the test
  // (non-fatally) when it does not within the patience, or when the screen
  // comes to rest showing something else.
  void WaitForBoard(const Board& expected, const std::string& what);
  // Fails the test unless `cell` shows the window's surface.
  void ExpectSurfaceInCell(const QImage& shot, int cell, const std::string& what);
  // Fails the test unless every cell but one shows exactly one tile's block,
  // all different, and the one left shows the surface. Returns the board.
  Board ExpectPermutation(const QImage& shot, const std::string& what);
  // Waits until every tile has landed in a cell and the screen keeps still,
  // then checks the board as ExpectPermutation does; returns the shot.
  QImage WaitForRestingBoard(const std::string& what);

  void SaveShot(const QImage& shot, const std::string& name) const;

 private:
  void StartDisplay(const WineDesktop& desktop);
  void SetMonitors(const std::vector<QRect>& monitors);
  void StartPrefix(const WineDesktop& desktop);
  void StartProgram(const std::string& exe, const Hooks& hooks = {});
  void WaitForWindow();
  void WaitForPuzzle();
  void EndPrefix();

  std::filesystem::path artifacts_;
  std::filesystem::path prefix_;
  std::unique_ptr<xdriver::Xvfb> xvfb_;
  std::unique_ptr<xdriver::XClient> x_;
  std::unique_ptr<xdriver::Process> program_;
  int dpi_ = 96;
  std::optional<xdriver::WindowInfo> window_;
  std::optional<PuzzleLayout> layout_;
  QImage screen_;
  QImage background_;
  QImage openingShot_;
  QImage lastShot_;
  bool exitExpected_ = false;
  // Names the grid in every failure message once it is known.
  std::optional<::testing::ScopedTrace> drawnTrace_;
  std::vector<std::string> actions_;
};

// The window titled `title`, among the viewable top-level windows.
std::optional<xdriver::WindowInfo> FindWindowByTitle(xdriver::XClient& x, const std::string& title);

}  // namespace tilvero::wine
