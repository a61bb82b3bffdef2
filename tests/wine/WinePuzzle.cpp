/*
 * Gives each test a private desktop and judges the program from outside it, by screenshots, X
 * queries and its exit status. The launch stages run in a fixed order, since each uses what the
 * one before left: the artifacts folder and display, then the Wine prefix, the process, its window
 * and at last the grid of tiles. The picture put on the root window is the reference that boards
 * are later read against. Helpers store their newest screenshot in lastShot_, so TearDown can save
 * what a failing test last saw before it releases everything, the X server last.
 */
#include "WinePuzzle.h"

#include <cstdlib>
#include <iostream>
#include <regex>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "xdriver/TestPicture.h"

#if !defined(TILVERO_WINDOWS_EXE) || !defined(TILVERO_WINDOWS_HOOKED_EXE) || !defined(TILVERO_WINE_TOOLS) || \
    !defined(TILVERO_WINE64) || !defined(TILVERO_WINE_PREFIXES) || !defined(TILVERO_BACKGROUND) ||           \
    !defined(TILVERO_XRANDR)
#error "tests/wine/CMakeLists.txt names the programs, tools/wine, wine64, the prefixes, the background and xrandr"
#endif

namespace tilvero::wine {

namespace fs = std::filesystem;

namespace {

// Copying the template and starting its processes: seconds when idle, far
// more while every core is busy; the script makes a failed copy once more.
constexpr auto kPrefixPatience = std::chrono::milliseconds(600s);

// A variable that is set but empty counts as unset and gives the fallback.
std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

fs::path ArtifactsFor(const ::testing::TestInfo& test) {
  std::string name = std::string("windows.") + test.test_suite_name() + "." + test.name();
  // Parameterised tests have slashes in their names, which would nest folders: Leaving/Exit
  // becomes Leaving_Exit.
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return fs::path(EnvOr("TILVERO_E2E_ARTIFACTS", (fs::temp_directory_path() / "tilvero-e2e").string())) / name;
}

// Runs one of tools/wine's scripts, with wine64 where the build found it.
xdriver::ProcessOptions Tool(const std::string& script, std::vector<std::string> args, const fs::path& log) {
  xdriver::ProcessOptions options;
  options.program = (fs::path(TILVERO_WINE_TOOLS) / script).string();
  options.args = std::move(args);
  options.env = {{"TILVERO_WINE64", TILVERO_WINE64}};
  options.logPath = log.string();
  return options;
}

std::string DescribeWindows(xdriver::XClient& x) {
  std::ostringstream out;
  for (const auto& w : x.TopLevelWindows()) {
    // std::hex stays in force until changed, so std::dec must follow the id or the sizes would
    // print in hexadecimal too.
    out << "\n  0x" << std::hex << w.id << std::dec << (w.viewable ? " viewable" : " unmapped") << " \""
        << w.name.value_or("") << "\" " << w.geometry.width() << "x" << w.geometry.height() << "+" << w.geometry.x()
        << "+" << w.geometry.y();
  }
  return out.str();
}

}  // namespace

// Windows that are not viewable are passed over even if their title fits. Either name property may
// match, and an absent one equals no title. The first match wins.
std::optional<xdriver::WindowInfo> FindWindowByTitle(xdriver::XClient& x, const std::string& title) {
  for (const auto& w : x.TopLevelWindows()) {
    if (w.viewable && (w.name == title || w.netName == title)) return w;
  }
  return std::nullopt;
}

// A fatal assertion only leaves the function it stands in, so each stage is wrapped to stop the
// launch at the first that fails. Later stages would otherwise use a display, prefix or process
// that does not exist.
void WinePuzzleTest::Launch(const WineDesktop& desktop) {
  ASSERT_NO_FATAL_FAILURE(StartDisplay(desktop));
  ASSERT_NO_FATAL_FAILURE(StartPrefix(desktop));
  // The environment may name another program to test; without it the built one runs.
  ASSERT_NO_FATAL_FAILURE(StartProgram(EnvOr("TILVERO_WINDOWS_EXE", TILVERO_WINDOWS_EXE)));
  ASSERT_NO_FATAL_FAILURE(WaitForWindow());
  ASSERT_NO_FATAL_FAILURE(WaitForPuzzle());
}

// Shares the first four stages with Launch but reads no grid: layout_ stays unset, and ReadBoard,
// which dereferences it, cannot be used after this. The tests work from the opening screenshot
// instead.
void WinePuzzleTest::LaunchHooked(const WineDesktop& desktop, const Hooks& hooks) {
  ASSERT_NO_FATAL_FAILURE(StartDisplay(desktop));
  ASSERT_NO_FATAL_FAILURE(StartPrefix(desktop));
  ASSERT_NO_FATAL_FAILURE(StartProgram(TILVERO_WINDOWS_HOOKED_EXE, hooks));
  ASSERT_NO_FATAL_FAILURE(WaitForWindow());
  const auto still = xdriver::WaitUntilStill(*x_, 500ms, kPatience);
  // Stored before the assertion, so a window that never came to rest still leaves its picture for
  // TearDown.
  lastShot_ = still.shot;
  ASSERT_TRUE(still.ok) << "the window did not keep still after opening";
  openingShot_ = still.shot;
}

void WinePuzzleTest::StartDisplay(const WineDesktop& desktop) {
  artifacts_ = ArtifactsFor(*::testing::UnitTest::GetInstance()->current_test_info());
  std::error_code ignored;
  // Clears what an earlier run of the same test left, a prefix copy included. The error code keeps
  // a missing folder from throwing.
  fs::remove_all(artifacts_, ignored);
  fs::create_directories(artifacts_);

  // An X server that does not come up is the machine's trouble, not the
  // program's: it gets one more try.
  for (int attempt = 1; !x_; ++attempt) {
    try {
      xvfb_ = std::make_unique<xdriver::Xvfb>(desktop.screen.width(), desktop.screen.height(),
                                              (artifacts_ / "xvfb.log").string());
      x_ = std::make_unique<xdriver::XClient>(xvfb_->Display());
    } catch (const std::exception& e) {
      // The client goes before the server it is connected to. Clearing x_ also keeps the loop
      // going for the second attempt.
      x_.reset();
      xvfb_.reset();
      if (attempt == 2) FAIL() << "cannot start a private X server, twice: " << e.what();
      std::cout << "[ desktop  ] the X server did not come up (" << e.what() << "); starting it once more\n";
    }
  }
  ASSERT_EQ(QSize(x_->ScreenWidth(), x_->ScreenHeight()), desktop.screen);
  screen_ = xdriver::CoordinatePicture(desktop.screen.width(), desktop.screen.height());
  x_->SetRootPicture(screen_);
  // Read back pixel for pixel, since every later comparison takes screen_ to be what the root
  // window showed before the program started.
  ASSERT_TRUE(x_->GrabRoot() == screen_) << "the root window does not show the test picture";
  if (!desktop.monitors.empty()) {
    ASSERT_NO_FATAL_FAILURE(SetMonitors(desktop.monitors));
  }
}

// RandR monitors on the one output Xvfb has: the first takes the output's
// place (and with it the primary's), the others are added beside it.
void WinePuzzleTest::SetMonitors(const std::vector<QRect>& monitors) {
  for (size_t i = 0; i < monitors.size(); ++i) {
    // The form is width/mm x height/mm + x + y. For 1280 by 768 at the origin, 1280 * 254 / 960
    // gives 338 and 768 * 254 / 960 gives 203, so the text is 1280/338x768/203+0+0. Multiplying
    // before dividing keeps the integer arithmetic from dropping to 0.
    const QRect& m = monitors[i];
    // Sizes in millimetres at 96 DPI.
    const std::string geometry = std::to_string(m.width()) + "/" + std::to_string(m.width() * 254 / 960) + "x" +
                                 std::to_string(m.height()) + "/" + std::to_string(m.height() * 254 / 960) + "+" +
                                 std::to_string(m.x()) + "+" + std::to_string(m.y());
    xdriver::ProcessOptions xrandr;
    xrandr.program = TILVERO_XRANDR;
    xrandr.args = {"-display", xvfb_->Display(),          "--setmonitor", "MONITOR" + std::to_string(i),
                   geometry,   i == 0 ? "screen" : "none"};
    xrandr.logPath = (artifacts_ / "xrandr.log").string();
    const auto status = xdriver::Process::Start(xrandr)->WaitFor(kPatience);
    ASSERT_TRUE(status.has_value() && status->Success()) << "xrandr could not make monitor " << geometry;
    Note("monitor " + geometry);
  }
}

void WinePuzzleTest::StartPrefix(const WineDesktop& desktop) {
  // Also kept in the member, because WaitForPuzzle needs the density as a clue for finding the
  // grid.
  const int dpi = dpi_ = desktop.dpi;
  // Only Xinerama tells Wine of the monitors the test made.
  const fs::path from = fs::path(TILVERO_WINE_PREFIXES) /
                        (desktop.monitors.empty() ? std::to_string(dpi) : std::to_string(dpi) + "-xinerama");
  ASSERT_TRUE(fs::exists(from / "system.reg"))
      << "no template prefix at " << from.string() << " (the windows.prefixes test makes it)";
  // Inside the test's own artifacts, so that a run that died leaves at most
  // one copy per test, removed when the test runs again.
  prefix_ = artifacts_ / "prefix";
  // prefix_ is already set when the script starts, so EndPrefix cleans up even after a copy that
  // failed halfway.
  xdriver::ProcessOptions start = Tool("start-prefix.sh", {from.string(), prefix_.string()}, artifacts_ / "prefix.log");
  start.env.emplace_back("DISPLAY", xvfb_->Display());
  start.env.emplace_back("WAYLAND_DISPLAY", std::nullopt);
  std::unique_ptr<xdriver::Process> script;
  try {
    script = xdriver::Process::Start(start);
  } catch (const std::exception& e) {
    FAIL() << e.what();
  }
  const auto status = script->WaitFor(kPrefixPatience);
  // Two separate checks, since no status means the time ran out while a failing status means the
  // script itself gave up.
  ASSERT_TRUE(status.has_value()) << "the wine prefix did not come up within 600 s\n" << script->LogTail();
  ASSERT_TRUE(status->Success()) << "the wine prefix did not come up: " << status->Describe() << "\n"
                                 << script->LogTail();
  // What the script said besides: a copy made once more, above all.
  const std::string log = script->LogTail();
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    // rfind with position 0 only tests the start of the line; it does not search the rest.
    if (line.rfind("tilvero-wine:", 0) == 0) std::cout << "[ prefix   ] " << line << "\n";
  }
  // The density the prefix gives its programs, as one of them read it.
  std::smatch read;
  // The match holds iterators into log, so it must search the named string and not a temporary. A
  // log with "LogPixels 144" captures 144, which has to equal the density asked for; a wrong one
  // would shift every expected position.
  ASSERT_TRUE(std::regex_search(log, read, std::regex("LogPixels ([0-9]+)"))) << log;
  ASSERT_EQ(std::stoi(read[1]), dpi) << "the prefix copied from " << from.string() << " has the wrong density";
}

void WinePuzzleTest::StartProgram(const std::string& exe, const Hooks& hooks) {
  ASSERT_TRUE(fs::exists(exe)) << "no program at " << exe;
  xdriver::ProcessOptions launch = Tool("wine.sh", {prefix_.string(), exe}, artifacts_ / "tilvero.log");
  launch.env.emplace_back("DISPLAY", xvfb_->Display());
  launch.env.emplace_back("WAYLAND_DISPLAY", std::nullopt);
  // Hooks reach the program as environment variables and are noted, so a failure's list of actions
  // shows them.
  for (const auto& [name, value] : hooks) {
    launch.env.emplace_back(name, value);
    Note("hook " + name + "=" + value);
  }
  Note("start " + fs::path(exe).filename().string() + " at " + std::to_string(dpi_) + " DPI");
  try {
    program_ = xdriver::Process::Start(launch);
  } catch (const std::exception& e) {
    FAIL() << e.what();
  }
}

void WinePuzzleTest::WaitForWindow() {
  // A program that has ended also stops the wait, so an early crash is reported at once instead of
  // after the full 90 s.
  xdriver::WaitUntil(
      [&] {
        window_ = FindWindowByTitle(*x_, "Form1");
        return window_.has_value() || !program_->Running();
      },
      kStartPatience, 50ms);
  ASSERT_TRUE(window_.has_value()) << "no window titled \"Form1\" became viewable within 90 s; the program "
                                   << (program_->Running() ? std::string("still runs") : program_->Status()->Describe())
                                   << "\ntop-level windows:" << DescribeWindows(*x_) << "\n"
                                   << program_->LogTail();
}

// Reads the grid twice. The first reading, perhaps from a half-painted window, serves only to tell
// when all tiles are in place; the second, from the resting screen, becomes layout_ for the whole
// test.
void WinePuzzleTest::WaitForPuzzle() {
  // The window may show before its tiles are painted: wait until the grid
  // can be made out, then until every tile shows its block, then until
  // nothing changes any more. Only the window's geometry comes from the X
  // server; the grid is read off the screenshot.
  std::string why;
  xdriver::LayoutClues clues;
  clues.window = window_->geometry;
  clues.dpi = dpi_;
  // Only a pointer is stored; it stays valid because Background returns a member, not a temporary.
  clues.surfacePicture = &Background();
  std::optional<PuzzleLayout> drawn;
  const auto seen = xdriver::WaitForShot(
      *x_,
      [&](const QImage& shot) {
        // Both results are overwritten for each screenshot, so after a timeout the message gives
        // the reason for the latest one.
        drawn = xdriver::FindLayout(shot, screen_, clues, &why);
        return drawn.has_value();
      },
      kPatience);
  lastShot_ = seen.shot;
  ASSERT_TRUE(seen.ok) << "the window never showed a readable grid of tiles: " << why;
  // From here on each failure message carries the layout, until the trace is replaced below or
  // reset in TearDown.
  drawnTrace_.emplace(__FILE__, __LINE__, "drawn: " + drawn->Describe());
  const Board home = xdriver::HomeBoard(*drawn);
  // The outcome is dropped on purpose: a tile that never matches does not fail the launch here,
  // and the test's own comparison can then say which one is wrong.
  xdriver::WaitForShot(
      *x_, [&](const QImage& shot) { return xdriver::ReadBoard(shot, screen_, *drawn, &home) == home; }, kPatience);
  const auto still = xdriver::WaitUntilStill(*x_, 500ms, kPatience);
  lastShot_ = still.shot;
  ASSERT_TRUE(still.ok) << "the window did not keep still after opening";
  openingShot_ = still.shot;
  // The window may have moved or changed size since it was first found, so its geometry is asked
  // for again before the final reading.
  if (const auto placed = x_->Describe(window_->id)) {
    window_ = placed;
    clues.window = placed->geometry;
  }
  layout_ = xdriver::FindLayout(openingShot_, screen_, clues, &why);
  ASSERT_TRUE(layout_.has_value()) << why;
  drawnTrace_.reset();
  drawnTrace_.emplace(__FILE__, __LINE__, "drawn: " + layout_->Describe());
  RecordProperty("grid", layout_->Describe());
  std::cout << "[ grid     ] " << layout_->Describe() << "\n";
  ASSERT_TRUE(InputHandled()) << "the window does not answer a ping: not ready for input";
}

// The ping is sent after the input, so its answer shows that the program has got past that input,
// not that a slide has ended. Without a window it gives false and sends nothing.
bool WinePuzzleTest::InputHandled() { return window_.has_value() && x_->Ping(window_->id, kPatience); }

void WinePuzzleTest::ClickAt(QPoint at, const std::string& what) {
  Note(what);
  x_->Click(at);
  // Fatal only within ClickAt, so callers wrap the call to stop as well. The message tells a hung
  // program from one that has ended.
  ASSERT_TRUE(InputHandled()) << what << ": the program did not take the click within 30 s; it "
                              << (program_->Running() ? std::string("still runs") : program_->Status()->Describe());
}

void WinePuzzleTest::FocusWindow() {
  Note("focus the window");
  x_->Focus(window_->id);
}

// Moves to the centre of the last cell, the bottom right one, far from the top left where the
// buttons lie. It needs a layout, so it comes after Launch.
void WinePuzzleTest::ParkPointer() { x_->MovePointer(Layout().CellCentre(Layout().Cells() - 1)); }

const QImage& WinePuzzleTest::Background() {
  // Loaded on first use and kept. A file that cannot be read leaves the image null, which
  // ExpectSurfaceInCell checks before comparing.
  if (background_.isNull()) {
    background_ = QImage(QString::fromUtf8(TILVERO_BACKGROUND)).convertToFormat(QImage::Format_RGB32);
  }
  return background_;
}

QImage WinePuzzleTest::Shot() {
  lastShot_ = x_->GrabRoot();
  return lastShot_;
}

Board WinePuzzleTest::ReadBoard(const QImage& shot, const Board* hint) const {
  return xdriver::ReadBoard(shot, screen_, *layout_, hint);
}

void WinePuzzleTest::WaitForBoard(const Board& expected, const std::string& what) {
  // Read the board on every change, for the whole patience: a busy machine
  // may leave the screen at rest for a while before the slide goes on.
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  // Starts out null, so the first screenshot counts as a change and the board is read at least
  // once.
  QImage previous;
  Board seen;
  for (;;) {
    const QImage shot = Shot();
    const auto now = std::chrono::steady_clock::now();
    if (shot != previous) {
      previous = shot;
      seen = ReadBoard(shot, &expected);
      if (seen == expected) break;
    }
    // Tested after the reading, so a board that arrives in the last screenshot still passes.
    if (now >= deadline) {
      ADD_FAILURE() << what << ": the screen never showed the expected board\n  expected"
                    << xdriver::DescribeBoard(expected, Layout().Cols()) << "\n  seen    "
                    << xdriver::DescribeBoard(seen, Layout().Cols()) << "\n  (__ = no tile's picture fills the cell)";
      return;
    }
    std::this_thread::sleep_for(20ms);
  }
  // Reaching the board is not enough: it must also hold once the screen rests, which catches a
  // second move that follows the expected one.
  const auto still = xdriver::WaitUntilStill(*x_, 500ms, kPatience);
  lastShot_ = still.shot;
  EXPECT_TRUE(still.ok) << what << ": the screen did not come to rest";
  const Board after = ReadBoard(still.shot, &expected);
  EXPECT_EQ(after, expected) << what << ": the board changed after reaching the expected one\n  expected"
                             << xdriver::DescribeBoard(expected, Layout().Cols()) << "\n  seen    "
                             << xdriver::DescribeBoard(after, Layout().Cols());
}

void WinePuzzleTest::ExpectSurfaceInCell(const QImage& shot, int cell, const std::string& what) {
  ASSERT_FALSE(Background().isNull()) << "cannot load " << TILVERO_BACKGROUND;
  // Neighbours may overlap a cell's edge by a pixel; look a little inside.
  const QRect area = Layout().CellRect(cell).adjusted(2, 2, -2, -2);
  const auto check = xdriver::CompareSurface(shot, Background(), Layout(), area, 8);
  // The share below means little over a handful of pixels, so more than 500 must have been
  // compared.
  EXPECT_GT(check.compared, 500) << what << ": too little of cell " << cell << " to compare";
  // Up to one pixel in twenty may differ.
  EXPECT_GE(check.Fraction(), 0.95) << what << ": cell " << cell << " does not show the background picture ("
                                    << check.close << " of " << check.compared << " pixels close to it)";
}

// Reads without a hint, as no particular board is expected. The hole is looked at only when the
// board is a permutation, since otherwise no single cell can be taken for it. The board is
// returned either way.
Board WinePuzzleTest::ExpectPermutation(const QImage& shot, const std::string& what) {
  const Board board = ReadBoard(shot);
  EXPECT_TRUE(xdriver::IsPermutation(board))
      << what << ": not every cell shows exactly one tile's block, each a different tile:"
      << xdriver::DescribeBoard(board, Layout().Cols()) << "\n  (__ = no tile's picture fills the cell)";
  if (xdriver::IsPermutation(board)) ExpectSurfaceInCell(shot, xdriver::HoleOf(board), what + ", the hole");
  return board;
}

// Uses EXPECT throughout, because GoogleTest's fatal assertions cannot stand in a function that
// returns a value. After a failure it goes on and still returns the last picture.
QImage WinePuzzleTest::WaitForRestingBoard(const std::string& what) {
  EXPECT_TRUE(InputHandled()) << what << ": the program does not answer a ping";
  // While a tile slides it fills no cell whole, so a board of whole tiles
  // is a board at rest; the wait for stillness then only confirms it.
  const auto landed = xdriver::WaitForShot(
      *x_, [&](const QImage& shot) { return xdriver::IsPermutation(ReadBoard(shot)); }, kPatience);
  lastShot_ = landed.shot;
  EXPECT_TRUE(landed.ok) << what << ": the tiles never all came to rest in cells within 30 s";
  const auto still = xdriver::WaitUntilStill(*x_, 500ms, kPatience);
  lastShot_ = still.shot;
  EXPECT_TRUE(still.ok) << what << ": the tiles kept moving";
  ExpectPermutation(still.shot, what);
  return still.shot;
}

void WinePuzzleTest::SaveShot(const QImage& shot, const std::string& name) const {
  const fs::path path = artifacts_ / (name + ".png");
  // A picture that cannot be saved is passed over silently and does not fail the test.
  if (shot.save(QString::fromStdString(path.string()), "PNG")) std::cout << "[ shot     ] " << path.string() << "\n";
}

void WinePuzzleTest::EndPrefix() {
  // Nothing to end if the launch never got as far as a prefix. Clearing the path at the end makes
  // a second call harmless.
  if (prefix_.empty()) return;
  // Ends the prefix's server with every wine process of it, then deletes
  // the copy: it is large, and nothing in it tells about a failure.
  try {
    auto script = xdriver::Process::Start(Tool("stop-prefix.sh", {prefix_.string()}, artifacts_ / "prefix.log"));
    if (!script->WaitFor(120s)) ADD_FAILURE() << "stopping the wine prefix took over 120 s\n" << script->LogTail();
  } catch (const std::exception& e) {
    // Exceptions become test failures here, so that TearDown can go on to save the artifacts and
    // release the display.
    ADD_FAILURE() << e.what();
  }
  prefix_.clear();
}

void WinePuzzleTest::TearDown() {
  // Still running is the usual case and no failure: the program is simply stopped. Having ended is
  // a failure unless the test announced it.
  if (program_ && program_->Running()) {
    program_->Stop(5s);
  } else if (program_ && !exitExpected_) {
    ADD_FAILURE() << "the program ended on its own: " << program_->Status()->Describe() << "\n" << program_->LogTail();
  }
  // Follows the program's end and precedes the report, so trouble in stopping the prefix also
  // counts for HasFailure.
  EndPrefix();
  if (HasFailure() && !artifacts_.empty()) {
    if (!lastShot_.isNull()) SaveShot(lastShot_, "last-shot");
    std::cout << "[ artifacts] " << artifacts_.string() << "\n";
    if (program_) std::cout << "[ program  ] output:\n" << program_->LogTail() << "\n";
    std::cout << "[ actions  ]";
    for (const std::string& action : actions_) std::cout << "\n  " << action;
    std::cout << "\n";
  }
  drawnTrace_.reset();
  program_.reset();
  // The client is closed while its server still runs.
  x_.reset();
  xvfb_.reset();
}

}  // namespace tilvero::wine
