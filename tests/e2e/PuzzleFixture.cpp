/*
 * Gives every test a private X server whose root window shows a known picture, runs the program
 * there and judges it by screenshots, as the colour of a pixel tells which screen pixel it came
 * from. StartDisplay, StartProgram and WaitForPuzzle must run in that order, since each needs what
 * the one before it stored: the server connection, the process id, then the window and the layout.
 * Clicks go out through the X client, and boards are read by comparing grabs with screen_ at the
 * places layout_ gives. StopProgram clears only what belongs to the program, so another can start
 * on the same display, while TearDown releases the rest. The newest screenshot is kept in
 * lastShot_ along the way, so that a failed test can leave it behind.
 */
#include "PuzzleFixture.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

#include "xdriver/TestPicture.h"

#ifndef TILVERO_BINARY
#error "TILVERO_BINARY must name the program under test"
#endif
#ifndef TILVERO_HOOKED_BINARY
#error "TILVERO_HOOKED_BINARY must name the program with test hooks"
#endif
#ifndef TILVERO_BACKGROUND
#error "TILVERO_BACKGROUND must name resources/background.jpg"
#endif

namespace tilvero::e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A variable that is set but empty counts as unset, so clearing one in the shell brings the
// fallback back.
std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

// Parameterised tests carry slashes in both names, which would make nested directories.
// "Leaving/Exit" with "EndsTheProgramWithStatusZero/EscapeKey" becomes the single directory
// "Leaving_Exit.EndsTheProgramWithStatusZero_EscapeKey".
fs::path ArtifactsFor(const ::testing::TestInfo& test) {
  std::string name = std::string(test.test_suite_name()) + "." + test.name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  const fs::path base = EnvOr("TILVERO_E2E_ARTIFACTS", (fs::temp_directory_path() / "tilvero-e2e").string());
  return base / name;
}

// What a stuck program is doing, from /proc.
std::string ProcessState(pid_t pid) {
  // If the process is gone, neither file opens and the strings stay empty: the text then ends in
  // "waiting in ?" instead of raising an error, so this can be used inside any failure message.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line, state, threads;
  while (std::getline(status, line)) {
    // Searching backwards from position 0 can only match at the start of the line, so this is a
    // test for a prefix.
    if (line.rfind("State:", 0) == 0) state = line;
    if (line.rfind("Threads:", 0) == 0) threads = line;
  }
  std::ifstream wchanFile("/proc/" + std::to_string(pid) + "/wchan");
  std::string wchan;
  std::getline(wchanFile, wchan);
  return state + ", " + threads + ", waiting in " + (wchan.empty() ? "?" : wchan);
}

std::string DescribeWindows(xdriver::XClient& x) {
  std::ostringstream out;
  for (const auto& w : x.TopLevelWindows()) {
    out << "\n  0x" << std::hex << w.id << std::dec << (w.viewable ? " viewable" : " unmapped") << " pid "
        << (w.pid ? std::to_string(*w.pid) : "-") << " \"" << w.name.value_or("") << "\" " << w.geometry.width() << "x"
        << w.geometry.height() << "+" << w.geometry.x() << "+" << w.geometry.y();
  }
  return out.str();
}

// The offset counted most often.
std::pair<int, int> MostCommon(const std::map<std::pair<int, int>, int>& counts) {
  // The map must not be empty, as the end iterator would be dereferenced; the callers check first.
  // Of equal counts the first in map order wins, that is the smallest offset, so the result does
  // not vary between runs.
  return std::max_element(counts.begin(), counts.end(),
                          [](const auto& a, const auto& b) { return a.second < b.second; })
      ->first;
}

}  // namespace

// QRect's right() and bottom() are the last pixel inside, hence the "- 1" on the screen's side. A
// window 1286 wide at x = -3 on a 1280 screen ends at 1282, and 1282 - 1279 gives 3 px right, the
// same as on the left.
void ExpectEvenOverhang(QRect window, QSize screen) {
  const int left = -window.left(), top = -window.top();
  const int right = window.right() - (screen.width() - 1), bottom = window.bottom() - (screen.height() - 1);
  const std::string sides = "the window " + std::to_string(window.width()) + "x" + std::to_string(window.height()) +
                            "+" + std::to_string(window.x()) + "+" + std::to_string(window.y()) +
                            " overhangs the screen by " + std::to_string(left) + " px left, " + std::to_string(top) +
                            " top, " + std::to_string(right) + " right, " + std::to_string(bottom) + " bottom";
  std::cout << "[ window   ] " << sides << "\n";
  const int least = std::min({left, top, right, bottom}), most = std::max({left, top, right, bottom});
  EXPECT_GE(least, 1) << sides << ": it should cover the whole screen";
  EXPECT_LE(most, 16) << sides << ": it should overhang by a few pixels only";
  // One pixel of difference is allowed because an odd surplus cannot be split evenly: 1285 on 1280
  // at x = -2 leaves 2 px left and 3 px right. The limit spans all four sides, so width and height
  // must overhang alike too.
  EXPECT_LE(most - least, 1) << sides << ": it should be centred on the screen";
}

// Finds by how much the picture on the tiles is shifted against the screen. A pixel at screen
// (100, 50) with the colour of desktop pixel (103, 52) is counted under offset (3, 2). Every
// compared pixel of every tile has to agree on one offset. Pixels are taken from the cell with the
// tile's own number, so the shot must show the home board.
void ExpectOneOffset(const PuzzleLayout& layout, const QImage& shot, const QImage& desktop, const std::string& name) {
  // Each tile's pixels, counted by the offset at which they show the
  // desktop; a pixel whose colour names no desktop pixel of that colour
  // counts as showing none.
  const QRect desktopBounds(QPoint(0, 0), desktop.size());
  // Indexed by tile number. Entry 0 belongs to the hole and stays empty, as the loop starts at
  // tile 1.
  std::vector<std::map<std::pair<int, int>, int>> seen(static_cast<size_t>(layout.Cells()));
  std::vector<int> compared(static_cast<size_t>(layout.Cells()), 0), foreign(static_cast<size_t>(layout.Cells()), 0);
  std::map<std::pair<int, int>, int> tilesAt;
  for (int tile = 1; tile < layout.Cells(); ++tile) {
    // The window reaches beyond the screen and the shot does not, so the part outside has to be
    // cut off before pixels are looked up.
    const QRect inner = layout.InnerRect(tile) & layout.OnScreen();
    auto& counts = seen[static_cast<size_t>(tile)];
    for (int y = inner.top(); y <= inner.bottom(); ++y) {
      for (int x = inner.left(); x <= inner.right(); ++x) {
        if (layout.UnderButton(QPoint(x, y))) continue;
        const QPoint at = layout.ToScreen(QPoint(x, y));
        const QRgb colour = shot.pixel(at);
        const QPoint named = xdriver::DecodeCoordinate(colour);
        // Counted before the colour is judged, so this total is the foreign pixels plus all those
        // counted under some offset.
        ++compared[static_cast<size_t>(tile)];
        // The bounds come first because a foreign colour can decode to a point outside the
        // desktop, where no pixel may be read. The mask drops the alpha byte and leaves only the
        // colour to compare.
        if (!desktopBounds.contains(named) || (desktop.pixel(named) & 0xffffff) != (colour & 0xffffff)) {
          ++foreign[static_cast<size_t>(tile)];
          continue;
        }
        ++counts[{named.x() - at.x(), named.y() - at.y()}];
      }
    }
    EXPECT_GT(compared[static_cast<size_t>(tile)], 0) << "tile " << tile << " has nothing to compare";
    if (!counts.empty()) {
      // Each tile gives one vote, for its own most frequent offset, so a tile with many visible
      // pixels does not outweigh the others.
      ++tilesAt[MostCommon(counts)];
    }
  }
  ASSERT_FALSE(tilesAt.empty()) << "no tile shows the desktop";
  const auto common = MostCommon(tilesAt);
  const auto describe = [](std::pair<int, int> offset) {
    return "(" + std::to_string(offset.first) + ", " + std::to_string(offset.second) + ")";
  };

  // The tiles' offsets row by row, each tile's by most of its pixels.
  std::ostringstream table;
  bool one = true;
  for (int row = 0; row < layout.Rows(); ++row) {
    table << "\n    row " << row << ":";
    for (int col = 0; col < layout.Cols(); ++col) {
      const int tile = layout.CellAt(col, row);
      const auto& counts = seen[static_cast<size_t>(tile)];
      if (tile == 0) {
        table << "  hole  ";
        continue;
      }
      const int total = compared[static_cast<size_t>(tile)];
      const auto at = counts.find(common);
      const int atCommon = at == counts.end() ? 0 : at->second;
      // A tile with nothing compared also lands here, with 0 equal to 0. It is not lost, as the
      // check in the counting loop has already reported it.
      if (atCommon == total) {
        table << " " << describe(common);
        continue;
      }
      one = false;
      table << " " << (counts.empty() ? std::string("none") : describe(MostCommon(counts)));
      // The bracket appears only for a tile that is mixed or has foreign pixels. A tile wholly at
      // another offset shows just that offset, and one with no usable pixel reads "none" with all
      // its pixels off.
      if (counts.size() > 1 || foreign[static_cast<size_t>(tile)] > 0) {
        table << "[" << total - atCommon << " of " << total << " px off]";
      }
    }
  }
  if (one) {
    std::cout << "[ offset   ] " << name << ": " << describe(common) << "\n";
  } else {
    std::cout << "[ offset   ] " << name << ": no common offset; each tile's:" << table.str() << "\n";
  }
  EXPECT_TRUE(one) << name << ": the tiles do not all show the screen at one offset (pixel p showing the screen's "
                   << "p + offset; most tiles " << describe(common) << "); each tile's:" << table.str();
  // Without a common offset the value at hand is merely the most frequent one, and checking its
  // range would add misleading failures.
  if (!one) return;
  // A few pixels up and left: the surface starts beyond the screen's
  // corner, the pictures inside their frames.
  const QPoint overhang = -layout.WindowOrigin();
  // With the window at (-3, -3) the overhang is (3, 3), so both parts of the offset must lie in
  // 0..3.
  EXPECT_GE(common.first, 0);
  EXPECT_GE(common.second, 0);
  EXPECT_LE(common.first, overhang.x()) << "the surface starts " << overhang.x() << " px left of the screen";
  EXPECT_LE(common.second, overhang.y()) << "the surface starts " << overhang.y() << " px above the screen";
}

void PuzzleTest::Launch(QSize screen) {
  LaunchOptions options;
  options.screen = screen;
  Launch(options);
}

// A failed ASSERT returns only from the function it stands in, so each step is wrapped to keep the
// next from running on members that were never set. Tests that run several programs on one display
// call the steps themselves.
void PuzzleTest::Launch(const LaunchOptions& options) {
  ASSERT_NO_FATAL_FAILURE(StartDisplay(options));
  ASSERT_NO_FATAL_FAILURE(StartProgram(options));
  ASSERT_NO_FATAL_FAILURE(WaitForPuzzle());
}

// Needs a running test, as the artifacts directory is named after it. When a step fails, the
// members set so far stay and TearDown releases them.
void PuzzleTest::StartDisplay(const LaunchOptions& options) {
  artifacts_ = ArtifactsFor(*::testing::UnitTest::GetInstance()->current_test_info());
  std::error_code ignored;
  // Leftovers of an earlier run would pass for this run's artifacts. Failing to delete them is
  // tolerated, but failing to create the directory throws.
  fs::remove_all(artifacts_, ignored);
  fs::create_directories(artifacts_);
  // Qt wants a private runtime directory.
  fs::create_directories(RuntimeDir());
  // Replacing sets exactly the owner's rights and takes away whatever the umask left to group and
  // others.
  fs::permissions(RuntimeDir(), fs::perms::owner_all, fs::perm_options::replace);

  const QSize screen = options.screen;
  try {
    // The server comes first because the client connects to the display it names. Both report
    // trouble by throwing, which is turned into a test failure here.
    xvfb_ = std::make_unique<xdriver::Xvfb>(screen.width(), screen.height(), (artifacts_ / "xvfb.log").string(),
                                            options.server);
    x_ = std::make_unique<xdriver::XClient>(xvfb_->Display());
  } catch (const std::exception& e) {
    FAIL() << "cannot start a private X server: " << e.what();
  }
  ASSERT_EQ(QSize(x_->ScreenWidth(), x_->ScreenHeight()), screen);

  // From here on screen_ is what the tiles are expected to show. The check for equality below
  // proves that colours pass through the server unchanged, and the later pixel comparisons rest on
  // that.
  screen_ = xdriver::CoordinatePicture(screen.width(), screen.height());
  x_->SetRootPicture(screen_);
  ASSERT_TRUE(x_->GrabRoot() == screen_) << "the root window does not show the test picture";
  // Kept because WaitForPuzzle passes it to FindLayout as a clue. The server has to be told before
  // the program starts, so that the program finds the setting when it opens.
  dpi_ = options.dpi;
  x_->SetXftDpi(options.dpi);

  if (options.windowManager) {
    // openbox with its stock configuration and a home of its own.
    const fs::path home = artifacts_ / "wm-home";
    fs::create_directories(home);
    xdriver::ProcessOptions wm;
    wm.program = "openbox";
    wm.args = {"--sm-disable"};
    wm.logPath = (artifacts_ / "openbox.log").string();
    wm.env = {{"DISPLAY", xvfb_->Display()},
              {"HOME", home.string()},
              {"XDG_CONFIG_HOME", (home / ".config").string()},
              {"XDG_CACHE_HOME", (home / ".cache").string()},
              {"XDG_RUNTIME_DIR", RuntimeDir().string()},
              {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}};
    try {
      windowManager_ = xdriver::Process::Start(wm);
    } catch (const std::exception& e) {
      FAIL() << "cannot start openbox: " << e.what();
    }
    ASSERT_TRUE(xdriver::WaitUntil([&] { return x_->WindowManagerName().has_value(); }, kPatience))
        << "openbox did not take over the screen within 20 s\n"
        << windowManager_->LogTail();
    // Managing the screen can repaint the root window: show the picture again.
    x_->SetRootPicture(screen_);
  }
  if (options.dockHeight > 0) {
    // The dock's own picture: the coordinate picture's colours inverted,
    // so that it too tells where each of its pixels shows.
    QImage picture = xdriver::CoordinatePicture(screen.width(), options.dockHeight);
    picture.invertPixels();
    const QRect strip(0, screen.height() - options.dockHeight, screen.width(), options.dockHeight);
    dock_ = x_->CreateDock(strip, picture);
    // QImage's equality also compares the pixel format, so the picture is converted before it is
    // held against grabs of the root window.
    const QImage shown = picture.convertToFormat(QImage::Format_RGB32);
    // A window manager still starting up may place the dock on its own;
    // the dock asks for its place again every second until it has it, as
    // panels do.
    auto lastAsked = std::chrono::steady_clock::now();
    const bool docked = xdriver::WaitUntil(
        [&] {
          if (x_->GrabRoot(strip) == shown) return true;
          if (std::chrono::steady_clock::now() - lastAsked >= 1s) {
            x_->MoveWindow(dock_, strip);
            lastAsked = std::chrono::steady_clock::now();
          }
          return false;
        },
        kPatience);
    // Taken before the check, so that TearDown has a picture of the misplaced dock to save if the
    // check fails.
    lastShot_ = x_->GrabRoot();
    const auto placed = x_->Describe(dock_);
    ASSERT_TRUE(docked) << "the dock did not show along the bottom edge within 20 s; it lies at "
                        << (placed ? std::to_string(placed->frameGeometry.x()) + "," +
                                         std::to_string(placed->frameGeometry.y()) + " " +
                                         std::to_string(placed->frameGeometry.width()) + "x" +
                                         std::to_string(placed->frameGeometry.height())
                                   : std::string("(gone)"));
    // The program is to capture the screen with the dock on it.
    screen_ = x_->GrabRoot();
  }
}

void PuzzleTest::StartProgram(const LaunchOptions& options, const std::string& logName) {
  // TearDown counts an ended program as a failure while this is false, so every start must clear
  // what an earlier program in the same test may have set.
  exitExpected_ = false;
  // Replaying a draw: the test build with the grid given.
  const std::string replayGrid = EnvOr("TILVERO_E2E_GRID", "");
  bool gridFixed = false;
  // A grid set by the test itself beats the one from the environment. With TILVERO_E2E_GRID=5x6, a
  // test that passes its own TILVERO_TEST_GRID keeps its grid, and the others run with 5x6.
  for (const auto& [name, value] : options.env) gridFixed = gridFixed || name == "TILVERO_TEST_GRID";
  const bool replay = !replayGrid.empty() && !gridFixed;
  // A replay needs the build with the hooks even when the test did not ask for it.
  const std::string binary = options.hooked || replay ? EnvOr("TILVERO_E2E_HOOKED", TILVERO_HOOKED_BINARY)
                                                      : EnvOr("TILVERO_E2E_BINARY", TILVERO_BINARY);
  ASSERT_TRUE(fs::exists(binary)) << "no program at " << binary;
  xdriver::ProcessOptions launch;
  if (options.wrapper.empty()) {
    launch.program = binary;
  } else {
    // The wrapper's first word is the program, the rest its arguments, and the binary goes last:
    // {"tool", "-q"} runs as "tool -q binary".
    launch.program = options.wrapper.front();
    launch.args.assign(options.wrapper.begin() + 1, options.wrapper.end());
    launch.args.push_back(binary);
  }
  launch.logPath = (artifacts_ / (logName + ".log")).string();
  launch.env = xdriver::OnPrivateXServer(xvfb_->Display(), RuntimeDir().string(), options.asanOptions);
  for (const auto& [name, value] : options.env) launch.env.emplace_back(name, value);
  if (replay) launch.env.emplace_back("TILVERO_TEST_GRID", replayGrid);
  Note("start " + fs::path(binary).filename().string() + (replay ? " with grid " + replayGrid : ""));
  try {
    program_ = xdriver::Process::Start(launch);
  } catch (const std::exception& e) {
    FAIL() << e.what();
  }
  // Without a wrapper this is the program itself. With one, program_ remains the wrapper, whose
  // output and exit status are used, while programPid_ names the child that owns the window.
  programPid_ = program_->Pid();
  if (!options.wrapper.empty()) {
    // The wrapper starts the program as its child (and may start others of
    // its own first): the child that runs the binary.
    programPid_ = 0;
    // The exe link in /proc holds a path with symbolic links resolved, so the wanted path has to
    // be resolved as well or the two might never be equal.
    const fs::path wanted = fs::canonical(binary);
    xdriver::WaitUntil(
        [&] {
          for (const pid_t child : program_->Children()) {
            std::error_code error;
            // A child that has ended gives an error, and one that has not yet loaded the binary
            // still shows another path. Both are passed over, and the next round looks again.
            const fs::path exe = fs::read_symlink("/proc/" + std::to_string(child) + "/exe", error);
            if (!error && exe == wanted) programPid_ = child;
          }
          // The wait also stops when the wrapper ends, so a broken wrapper fails at once instead
          // of after the whole patience.
          return programPid_ != 0 || !program_->Running();
        },
        kPatience, 5ms);
    ASSERT_NE(programPid_, 0) << "the wrapper did not start the program\n" << program_->LogTail();
  }
}

void PuzzleTest::WaitForPuzzle() {
  window_ = x_->WaitForWindow(programPid_, "Form1", kPatience);
  ASSERT_TRUE(window_.has_value()) << "no window of process " << programPid_ << " became viewable within 20 s; it is "
                                   << (program_->Running() ? "still running (" + ProcessState(programPid_) + ")"
                                                           : program_->Status()->Describe())
                                   << "\ntop-level windows:" << DescribeWindows(*x_) << "\n"
                                   << program_->LogTail();

  // The window may show before its tiles are painted: wait until the grid
  // can be made out, then until every tile shows its block (or the patience
  // runs out: the checks that follow then say what is wrong), then until
  // nothing changes any more. The grid is read off the screenshot; only
  // the window's geometry comes from the X server.
  std::string why;
  xdriver::LayoutClues clues;
  clues.window = window_->geometry;
  clues.dpi = dpi_;
  clues.surfacePicture = &Background();
  std::optional<PuzzleLayout> drawnLayout;
  const auto drawn = xdriver::WaitForShot(
      *x_,
      [&](const QImage& shot) {
        // The layout is stored from inside the condition, so after the wait it belongs to the very
        // shot that was accepted. After a timeout, why holds the reason for the last refusal.
        drawnLayout = xdriver::FindLayout(shot, screen_, clues, &why);
        return drawnLayout.has_value();
      },
      kPatience);
  lastShot_ = drawn.shot;
  ASSERT_TRUE(drawn.ok) << "the window never showed a readable grid of tiles: " << why;
  // The trace adds the drawn grid to every failure message from here on, which matters because the
  // grid can differ from run to run. It is replaced below once the final layout is known.
  drawnTrace_.reset();
  drawnTrace_.emplace(__FILE__, __LINE__, "drawn: " + drawnLayout->Describe());
  const Board home = xdriver::HomeBoard(*drawnLayout);
  xdriver::WaitForShot(
      *x_, [&](const QImage& shot) { return xdriver::ReadBoard(shot, screen_, *drawnLayout, &home) == home; },
      kPatience);
  const auto still = xdriver::WaitUntilStill(*x_, 300ms, kPatience);
  lastShot_ = still.shot;
  ASSERT_TRUE(still.ok) << "the window did not keep still after opening";
  openingShot_ = still.shot;
  // Re-read from the window now: it may have moved since it was first seen.
  if (const auto placed = x_->Describe(window_->id)) clues.window = placed->geometry;
  // This second reading, from the settled picture and the fresh window position, is the one the
  // tests use. Until it succeeds there is no layout, and the methods that need one must not be
  // called.
  layout_ = xdriver::FindLayout(openingShot_, screen_, clues, &why);
  ASSERT_TRUE(layout_.has_value()) << why;
  drawnTrace_.reset();
  drawnTrace_.emplace(__FILE__, __LINE__, "drawn: " + layout_->Describe());
  RecordProperty("grid", layout_->Describe());
  std::cout << "[ grid     ] " << layout_->Describe() << "\n";
  // Ready for input once it has handled everything the X server sent it.
  ASSERT_TRUE(InputHandled()) << "the window does not answer a ping within 20 s: not ready for input";
}

// The ping queues up behind the input sent before it, so an answer means that input has been read.
// It does not mean that a slide it started has finished. Without a window the result is false.
bool PuzzleTest::InputHandled() { return window_.has_value() && x_->Ping(window_->id, kPatience); }

// Returns once the click is handled, not once the tiles are at rest. It does not suit a click that
// ends the program, as nobody would be left to answer the ping.
void PuzzleTest::ClickAt(QPoint at, const std::string& what) {
  Note(what);
  x_->Click(at);
  ASSERT_TRUE(InputHandled()) << what << ": the program did not handle the click within 20 s; it "
                              << (program_->Running() ? "still runs (" + ProcessState(programPid_) + ")"
                                                      : program_->Status()->Describe());
}

// On the opening board the hole is cell 0, and its neighbours are cell 1 and the first cell of the
// second row, whose number is Cols(). Only the number of comparable pixels counts: 4000 against
// 5200 on a 5-column grid gives tile 5, and a tie gives tile 1.
int PuzzleTest::NeighbourLeavingMostSurface() {
  const auto room = [&](int cell) {
    return xdriver::CompareSurface(openingShot_, Background(), Layout(), Layout().CellRect(cell).adjusted(2, 2, -2, -2),
                                   0)
        .compared;
  };
  return room(1) >= room(Layout().Cols()) ? 1 : Layout().Cols();
}

// The server, its picture and the client stay for the next StartProgram. Dropping program_ also
// keeps TearDown from taking this deliberate stop for a program that ended on its own.
void PuzzleTest::StopProgram() {
  if (program_) program_->Stop(5s);
  program_.reset();
  programPid_ = 0;
  window_.reset();
  layout_.reset();
  // gtest keeps traces on a stack, so this one has to go before a caller's own SCOPED_TRACE, set
  // earlier in a loop, leaves its scope.
  drawnTrace_.reset();
}

void PuzzleTest::TearDown() {
  if (program_ && program_->Running()) {
    program_->Stop(5s);
  } else if (program_ && !exitExpected_) {
    ADD_FAILURE() << "the program ended on its own: " << program_->Status()->Describe() << "\n" << program_->LogTail();
  }
  // Runs after the check above, so an unexpected end also leaves its artifacts, and before the
  // releases below, as the log is read through program_.
  if (HasFailure() && !artifacts_.empty()) {
    if (!lastShot_.isNull()) SaveShot(lastShot_, "last-shot");
    std::cout << "[ artifacts] " << artifacts_.string() << "\n";
    if (program_) std::cout << "[ program  ] output:\n" << program_->LogTail() << "\n";
    std::cout << "[ actions  ]";
    for (const std::string& action : actions_) std::cout << "\n  " << action;
    std::cout << "\n";
  }
  drawnTrace_.reset();
  actions_.clear();
  // The program, the window manager and the test's own client all talk to the server, so the
  // server goes last.
  program_.reset();
  windowManager_.reset();
  dock_ = 0;
  x_.reset();
  xvfb_.reset();
}

// Loaded on first use and then kept. If loading fails the image stays null and is tried again on
// the next call; ExpectSurfaceInCell reports that case.
const QImage& PuzzleTest::Background() {
  if (background_.isNull()) {
    background_ = QImage(QString::fromUtf8(TILVERO_BACKGROUND)).convertToFormat(QImage::Format_RGB32);
  }
  return background_;
}

// Uses the shot WaitForPuzzle kept, so it still judges the opening after tiles have been moved.
void PuzzleTest::ExpectOpeningBoard() {
  const PuzzleLayout& layout = Layout();
  EXPECT_EQ(xdriver::TileInCell(openingShot_, screen_, layout, 0), 0) << "the top-left cell should be the hole";
  for (int cell = 1; cell < layout.Cells(); ++cell) {
    const auto check = xdriver::CompareTile(openingShot_, screen_, layout, cell, cell);
    EXPECT_TRUE(check.Exact()) << "tile " << cell << " (" << layout.Describe() << "): " << check.Describe();
  }
}

QImage PuzzleTest::Shot() {
  lastShot_ = x_->GrabRoot();
  return lastShot_;
}

// Needs the layout from WaitForPuzzle, which is dereferenced unchecked.
Board PuzzleTest::ReadBoard(const QImage& shot, const Board* hint) const {
  return xdriver::ReadBoard(shot, screen_, *layout_, hint);
}

// Failures here do not stop the test, so a caller that goes on to use the board has to check it
// again.
void PuzzleTest::WaitForBoard(const Board& expected, const std::string& what) {
  // Read the board on every change, for the whole patience: a busy machine
  // may leave the screen at rest for a while before the slide goes on.
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  QImage previous;
  Board seen;
  for (;;) {
    const QImage shot = Shot();
    const auto now = std::chrono::steady_clock::now();
    // The first shot always differs from the null image, so the board is read at least once. After
    // that an unchanged screen costs only a comparison of images.
    if (shot != previous) {
      previous = shot;
      seen = ReadBoard(shot, &expected);
      if (seen == expected) break;
    }
    // The deadline is tested after the shot has been judged, so a board that appears in the last
    // grab still counts.
    if (now >= deadline) {
      ADD_FAILURE() << what << ": the screen never showed the expected board\n  expected"
                    << xdriver::DescribeBoard(expected, Layout().Cols()) << "\n  seen    "
                    << xdriver::DescribeBoard(seen, Layout().Cols()) << "\n  (__ = no tile's picture fills the cell)";
      return;
    }
    std::this_thread::sleep_for(20ms);
  }
  // Reaching the board is not enough: a double click taken as two moves would show the expected
  // board and then leave it. Hence the second reading once the screen is still.
  const auto still = xdriver::WaitUntilStill(*x_, 500ms, kPatience);
  lastShot_ = still.shot;
  EXPECT_TRUE(still.ok) << what << ": the screen did not come to rest";
  const Board after = ReadBoard(still.shot, &expected);
  EXPECT_EQ(after, expected) << what << ": the board changed after reaching the expected one\n"
                             << "  expected" << xdriver::DescribeBoard(expected, Layout().Cols()) << "\n  seen    "
                             << xdriver::DescribeBoard(after, Layout().Cols());
}

void PuzzleTest::ExpectSurfaceInCell(const QImage& shot, int cell, const std::string& what) {
  ASSERT_FALSE(Background().isNull()) << "cannot load " << TILVERO_BACKGROUND;
  // Neighbours may overlap a cell's edge by a pixel; look a little inside.
  const QRect area = Layout().CellRect(cell).adjusted(2, 2, -2, -2);
  // A pixel may differ a little from the background, and 95 % have to be close: of 1000 compared,
  // 950 pass and 949 do not. The minimum of 500 is there because a high share of a handful of
  // pixels proves little.
  const auto check = xdriver::CompareSurface(shot, Background(), Layout(), area, 8);
  EXPECT_GT(check.compared, 500) << what << ": too little of cell " << cell << " to compare";
  EXPECT_GE(check.Fraction(), 0.95) << what << ": cell " << cell << " does not show the background picture ("
                                    << check.close << " of " << check.compared << " pixels close to it)";
}

// Grabs just the one cell, which keeps it quick enough to poll every few milliseconds. The grab's
// corner is passed along because its pixel (0, 0) is not the screen's. lastShot_ is left alone.
bool PuzzleTest::TileIsIn(int cell, int tile) {
  const QRect area = Layout().ToScreen(Layout().InnerRect(cell)) & QRect(QPoint(0, 0), screen_.size());
  return xdriver::CompareTile(x_->GrabRoot(area), screen_, Layout(), cell, tile, 1, area.topLeft()).Exact();
}

Board PuzzleTest::ExpectPermutation(const QImage& shot, const std::string& what) {
  const Board board = ReadBoard(shot);
  EXPECT_TRUE(xdriver::IsPermutation(board))
      << what << ": not every cell shows exactly one tile's block, each a different tile:"
      << xdriver::DescribeBoard(board, Layout().Cols()) << "\n  (__ = no tile's picture fills the cell)";
  // Asked again because the check above does not return, and a board that is no permutation has no
  // single hole to look at.
  if (xdriver::IsPermutation(board)) {
    ExpectSurfaceInCell(shot, xdriver::HoleOf(board), what + ", the hole");
  }
  return board;
}

QImage PuzzleTest::WaitForRestingBoard(const std::string& what) {
  // The ping comes first so that a click sent before has been read. Otherwise the board still
  // lying at rest from before that click could be taken for the result.
  EXPECT_TRUE(InputHandled()) << what << ": the program does not answer a ping";
  // While a tile slides it fills no cell whole, so a board of whole tiles
  // is a board at rest; the wait for stillness then only confirms it.
  const auto landed = xdriver::WaitForShot(
      *x_, [&](const QImage& shot) { return xdriver::IsPermutation(ReadBoard(shot)); }, kPatience);
  lastShot_ = landed.shot;
  EXPECT_TRUE(landed.ok) << what << ": the tiles never all came to rest in cells within 20 s";
  const auto still = xdriver::WaitUntilStill(*x_, 500ms, kPatience);
  lastShot_ = still.shot;
  EXPECT_TRUE(still.ok) << what << ": the tiles kept moving";
  ExpectPermutation(still.shot, what);
  return still.shot;
}

// The last cell is the bottom right one, number 19 on a 5 x 4 grid. Only the pointer moves,
// without a press, so that it no longer hovers over the shuffle button.
void PuzzleTest::ParkPointer() { X().MovePointer(Layout().CellCentre(Layout().Cells() - 1)); }

// Expects the home board: from any other, the first shot would already count as moved. A tile that
// has merely begun to slide is enough, so *moved may show it between two cells. It is written only
// on success.
void PuzzleTest::StartShuffle(QImage* moved) {
  const Board home = xdriver::HomeBoard(Layout());
  ASSERT_NO_FATAL_FAILURE(ClickAt(Layout().ShuffleButtonCentre(), "click on the shuffle button"));
  ParkPointer();
  const auto left = xdriver::WaitForShot(
      *x_, [&](const QImage& shot) { return ReadBoard(shot, &home) != home; }, kPatience);
  ASSERT_TRUE(left.ok) << "no tile moved after clicking the shuffle button";
  if (moved != nullptr) *moved = left.shot;
}

void PuzzleTest::StopShuffle(const std::string& what, QImage* still) {
  // The click lands a little beside the first one, so that the two presses cannot be taken for a
  // double click.
  ASSERT_NO_FATAL_FAILURE(
      ClickAt(Layout().ShuffleButtonCentre() + QPoint(12, 2), "second click on the shuffle button"));
  ParkPointer();
  const QImage rest = WaitForRestingBoard(what);
  if (still != nullptr) *still = rest;
}

// A failed save prints no path and does not fail the test, as this mostly serves a test that has
// failed already.
void PuzzleTest::SaveShot(const QImage& shot, const std::string& name) const {
  const fs::path path = artifacts_ / (name + ".png");
  if (shot.save(QString::fromStdString(path.string()), "PNG")) {
    std::cout << "[ shot     ] " << path.string() << "\n";
  }
}

}  // namespace tilvero::e2e
