// tilvero_demo <path-to-tilvero> <outdir>
//
// Plays Tilvero where there is no display: starts a private X server, puts
// a sample desktop on it, runs the program, makes a few moves, shuffles for
// a moment, then leaves with Escape. Screenshots go to <outdir> as PNG, one
// path printed per line. Exits non-zero, saying why, when anything is off.

#include <stdlib.h>

#include <QGuiApplication>
#include <QImage>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "SampleDesktop.h"
#include "xdriver/Poll.h"
#include "xdriver/Process.h"
#include "xdriver/PuzzleView.h"
#include "xdriver/XClient.h"
#include "xdriver/Xvfb.h"

namespace tilvero::demo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using xdriver::Board;

// The longest wait for a single step, not for the whole run. Two failure messages spell out "20
// s", so they have to change along with this value.
constexpr auto kPatience = 20s;
constexpr int kMoves = 4;
constexpr int kShuffleFrames = 4;

// Thrown by the steps of Demo and caught in main() as a std::exception, which prints the text and
// returns 1. The remaining steps are then skipped.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One run, from an empty X server to the program's exit. StartProgram sets window_, layout_ and
// board_, which the later steps rely on, and MoveOnce keeps board_ in step with the screen.
// Shuffle leaves board_ as it was before, so no MoveOnce may follow it.
class Demo {
 public:
  Demo(std::string program, fs::path out) : program_(std::move(program)), out_(std::move(out)) {}

  void Run() {
    // The folder has to exist first: directory_iterator throws on a missing one, and both logs are
    // written there.
    fs::create_directories(out_);
    RemoveOldScreenshots();
    xvfb_ = std::make_unique<xdriver::Xvfb>(1280, 1024, (out_ / "xvfb.log").string());
    x_ = std::make_unique<xdriver::XClient>(xvfb_->Display());
    const QSize size(x_->ScreenWidth(), x_->ScreenHeight());

    desktop_ = SampleDesktop(size).convertToFormat(QImage::Format_RGB32);
    x_->SetRootPicture(desktop_);
    // Grabbed back and compared pixel by pixel, because the grid and the tiles are later
    // recognised by matching shots against desktop_. QImage equality looks at the format too, so
    // both pictures must be in the same one.
    const QImage before = x_->GrabRoot();
    if (before != desktop_) throw Failure("the X server does not show the sample desktop");
    Save(before, "01-desktop");

    StartProgram();
    Save(board_shot_, "02-puzzle");

    for (int move = 1; move <= kMoves; ++move) {
      MoveOnce(move);
      Save(board_shot_, "03-move-" + std::to_string(move));
    }

    Shuffle();
    Leave();
  }

  // Whatever the program said, for the failure message.
  std::string ProgramLog() const { return program_process_ ? program_process_->LogTail() : ""; }

 private:
  // Finds the window by process id and title, then works out the grid from what the screen shows,
  // first from any shot that will do and then from a still one.
  void StartProgram() {
    xdriver::ProcessOptions options;
    options.program = program_;
    options.logPath = (out_ / "tilvero.log").string();
    // main() has made sure there is a runtime folder.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    options.env = xdriver::OnPrivateXServer(xvfb_->Display(), runtime != nullptr ? runtime : "");
    program_process_ = xdriver::Process::Start(options);

    const auto window = x_->WaitForWindow(program_process_->Pid(), "Form1", kPatience);
    if (!window) {
      throw Failure(program_process_->Running()
                        ? "tilvero showed no window within 20 s"
                        : "tilvero ended before showing its window: " + program_process_->Status()->Describe());
    }
    window_ = window->id;

    std::string why;
    xdriver::LayoutClues clues;
    clues.window = window->geometry;
    // The window can be up before its tiles are painted, so new shots are tried until a grid is
    // found. `why` goes into each attempt and explains a timeout.
    const auto drawn = xdriver::WaitForShot(
        *x_, [&](const QImage& shot) { return xdriver::FindLayout(shot, desktop_, clues, &why).has_value(); },
        kPatience);
    if (!drawn.ok) throw Failure("could not make out the puzzle's grid: " + why);
    const auto still = xdriver::WaitUntilStill(*x_, 300ms, kPatience);
    if (!still.ok) throw Failure("the puzzle did not keep still after opening");
    // The first shot that matched may have caught the window half painted, so the layout that is
    // kept comes from the still shot.
    layout_ = xdriver::FindLayout(still.shot, desktop_, clues, &why);
    if (!layout_) throw Failure("could not make out the puzzle's grid: " + why);
    // Nothing has been moved yet, so the board is taken to be the home board. MoveOnce derives its
    // expected boards from this one.
    board_ = xdriver::HomeBoard(*layout_);
    board_shot_ = still.shot;
    std::cout << "tilvero_demo: the puzzle is up: " << layout_->Describe() << std::endl;
  }

  // Clicks a tile beside the hole, right and down in turn, and waits for it
  // to land.
  void MoveOnce(int move) {
    const int hole = xdriver::HoleOf(board_);
    // Odd moves go for the cell right of the hole, even ones for the cell below. With 4 columns
    // and the hole in cell 5, move 1 prefers cell 6; the hole is then in 6, and move 2 prefers
    // cell 10.
    const int preferred = move % 2 == 1 ? hole + 1 : hole + layout_->Cols();
    int cell = -1;
    // The first neighbour is the fallback, replaced when the preferred cell is listed too. In the
    // last column hole + 1 belongs to the next row and is no neighbour, so the fallback stands.
    for (const int neighbour : layout_->Neighbours(hole)) {
      if (cell < 0 || neighbour == preferred) cell = neighbour;
    }
    const int tile = board_[static_cast<size_t>(cell)];
    x_->Click(layout_->CellCentre(cell));
    // Worked out before the wait, since it is the goal of the wait, the hint for ReadBoard and the
    // next value of board_.
    const Board expected = xdriver::AfterMove(board_, tile);
    // The first slide is kept frame by frame, as the screen showed it.
    std::vector<QImage> frames;
    const auto landed = xdriver::WaitForShot(
        *x_,
        [&](const QImage& shot) {
          // A shot equal to the last one kept is dropped, so a screen at rest adds no duplicates.
          // This comes before the board test, so the landed picture is kept as well.
          if (move == 1 && (frames.empty() || frames.back() != shot)) frames.push_back(shot);
          return xdriver::ReadBoard(shot, desktop_, *layout_, &expected) == expected;
        },
        kPatience);
    // Saved before the check below, so a slide that never lands still leaves its frames behind.
    for (size_t i = 0; i < frames.size(); ++i) Save(frames[i], "03-slide-frame-" + std::to_string(i + 1));
    if (!landed.ok) {
      throw Failure("tile " + std::to_string(tile) + " did not slide into the hole; the board reads" +
                    xdriver::DescribeBoard(xdriver::ReadBoard(landed.shot, desktop_, *layout_), layout_->Cols()));
    }
    const auto still = xdriver::WaitUntilStill(*x_, 300ms, kPatience);
    if (!still.ok) throw Failure("the puzzle did not keep still after a move");
    board_ = expected;
    board_shot_ = still.shot;
    std::cout << "tilvero_demo: clicked cell " << cell << "; tile " << tile << " slid into the hole" << std::endl;
  }

  // The same button starts and stops the shuffle, so the two clicks must stay paired.
  void Shuffle() {
    x_->Click(layout_->ShuffleButtonCentre());
    ParkPointer();
    QImage previous = board_shot_;
    for (int frame = 1; frame <= kShuffleFrames; ++frame) {
      // A handful of screen changes apart, so the frames show different boards.
      int changes = 0;
      // Counts shots that differ from the one before. `previous` carries over between frames while
      // `changes` restarts, so the fourth frame comes after at least 48 changes in all.
      const auto shot = xdriver::WaitForShot(
          *x_,
          [&](const QImage& s) {
            if (s != previous) ++changes;
            previous = s;
            return changes >= 12;
          },
          kPatience);
      if (!shot.ok) throw Failure("the tiles did not keep moving while shuffling");
      Save(shot.shot, "04-shuffle-" + std::to_string(frame));
    }
    x_->Click(layout_->ShuffleButtonCentre());
    ParkPointer();
    // Asks for five times the quiet spell used after a single move, as a short pause between two
    // slides could otherwise pass for the end.
    const auto still = xdriver::WaitUntilStill(*x_, 1500ms, kPatience);
    if (!still.ok) throw Failure("the tiles kept moving after stopping the shuffle");
    // The shuffle's outcome can't be predicted, so there is no board to compare with; it is enough
    // that the cells hold a valid arrangement.
    const Board board = xdriver::ReadBoard(still.shot, desktop_, *layout_);
    if (!xdriver::IsPermutation(board)) {
      throw Failure("after the shuffle not every cell holds a whole tile:" +
                    xdriver::DescribeBoard(board, layout_->Cols()));
    }
    Save(still.shot, "05-stopped");
    std::cout << "tilvero_demo: shuffled, then stopped; the board reads"
              << xdriver::DescribeBoard(board, layout_->Cols()) << std::endl;
  }

  void Leave() {
    // Key presses go to the window with the keyboard focus, so it is set before Escape is sent.
    x_->Focus(window_);
    x_->TapEscape();
    const auto status = program_process_->WaitFor(kPatience);
    if (!status) throw Failure("tilvero did not end within 20 s of Escape");
    if (!status->Success()) throw Failure("tilvero " + status->Describe() + " after Escape");
    std::cout << "tilvero_demo: Escape ended tilvero with status 0" << std::endl;
  }

  // A run takes as many slide frames as the screen showed; those of an
  // earlier run would pass for this one's.
  void RemoveOldScreenshots() {
    for (const auto& entry : fs::directory_iterator(out_)) {
      const std::string name = entry.path().filename().string();
      // Matches names such as 01-desktop.png: a leading 0, any second character, then a dash. Logs
      // and other pictures in the folder stay.
      if (entry.path().extension() == ".png" && name.size() > 3 && name[0] == '0' && name[2] == '-') {
        fs::remove(entry.path());
      }
    }
  }

  // Rests the pointer on the last cell, off the shuffle button that was just clicked.
  void ParkPointer() { x_->MovePointer(layout_->CellCentre(layout_->Cells() - 1)); }

  void Save(const QImage& image, const std::string& name) {
    const fs::path path = out_ / (name + ".png");
    if (!image.save(QString::fromStdString(path.string()), "PNG")) {
      throw Failure("cannot write " + path.string());
    }
    std::cout << path.string() << std::endl;
  }

  std::string program_;
  fs::path out_;
  // Members are destroyed in reverse order, so the program's process goes before the X connection,
  // and the server last. Keep this order.
  std::unique_ptr<xdriver::Xvfb> xvfb_;
  std::unique_ptr<xdriver::XClient> x_;
  std::unique_ptr<xdriver::Process> program_process_;
  xdriver::WindowId window_ = 0;
  QImage desktop_;
  std::optional<xdriver::PuzzleLayout> layout_;
  Board board_;
  QImage board_shot_;
};

}  // namespace
}  // namespace tilvero::demo

// Returns 2 for wrong usage, 1 for a missing program or a failed run and 0 for success.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <path-to-tilvero> <outdir>\n", argc > 0 ? argv[0] : "tilvero_demo");
    return 2;
  }
  const std::string program = argv[1];
  const std::string out = argv[2];
  if (!std::filesystem::exists(program)) {
    std::fprintf(stderr, "tilvero_demo: no program at %s\n", program.c_str());
    return 1;
  }
  // The demo draws its sample desktop off screen; tilvero itself gets xcb.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt wants a private runtime directory; make one when the session has none.
  std::string runtimeDir;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') {
    // mkdtemp overwrites the X's in place, so this must be a writable array. runtimeDir stays
    // empty when the session has its own folder, which keeps the clean-up below from deleting that
    // one.
    char pattern[] = "/tmp/tilvero-demo-XXXXXX";
    if (mkdtemp(pattern) != nullptr) {
      runtimeDir = pattern;
      setenv("XDG_RUNTIME_DIR", pattern, 1);
    }
  }
  // Qt sees only the program name, not the two paths. The application object must exist before
  // SampleDesktop draws text.
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);

  int status = 0;
  {
    // Declared outside the try so that the handler can still ask for the program's log. The
    // enclosing block destroys it before the runtime folder is removed.
    tilvero::demo::Demo demo(program, out);
    try {
      demo.Run();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "tilvero_demo: failed: %s\n", e.what());
      const std::string log = demo.ProgramLog();
      if (!log.empty()) std::fprintf(stderr, "tilvero's output:\n%s\n", log.c_str());
      status = 1;
    }
  }
  if (!runtimeDir.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(runtimeDir, ignored);
  }
  return status;
}
