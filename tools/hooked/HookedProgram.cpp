// The program as shipped, with test-only hooks read from the environment
// (the shipped program has none):
//   TILVERO_TEST_GRID=CxR   fixes the grid's size instead of drawing it;
//   TILVERO_TEST_FAULT=1    puts the hole's column one past the board's
//                           ring right after start-up, so the first move
//                           fails its subscript check whatever the grid and
//                           whatever the shuffle draws;
//   TILVERO_TEST_TRACE=1    prints when start-up passes each of its marks,
//                           and when each move starts (monotonic clock,
//                           nanoseconds), and how the screen was taken
//                           ("tilvero-capture <way>"), and each key that
//                           reaches a widget ("tilvero-key"), with the
//                           window's activation ("tilvero-active"), on
//                           stderr;
//   TILVERO_TEST_SHM=id     on X11, names shared memory by its System V id
//                           even where the server takes a file descriptor.

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string_view>

#include "Application.h"
#include "FixedGridRandom.h"
#include "PuzzleWindow.h"
#include "RandomSource.h"
#include "ScreenCapture.h"
#include "StartPuzzle.h"
#include "StartupTrace.h"

namespace {

long long MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// The name of an enumerator, by its place in `names`; one past the names
// (an enumerator added without a name here) reads "unnamed".
template <class Enum, size_t N>
const char* NameOf(Enum value, const char* const (&names)[N]) {
  const auto index = static_cast<size_t>(value);
  return index < N ? names[index] : "unnamed";
}

void PrintMark(tilvero::StartupMark mark) {
  static const char* const names[] = {"toolkit-ready", "window-created",   "screen-captured", "window-shown",
                                      "first-paint",   "screen-requested", "screen-answered", "screen-decoded"};
  std::fprintf(stderr, "tilvero-mark %s %lld\n", NameOf(mark, names), MonotonicNanoseconds());
}

void PrintCaptureWay(tilvero::CaptureWay way) {
  static const char* const names[] = {"none", "portal", "shm-fd", "shm-id", "toolkit", "kwin"};
  std::fprintf(stderr, "tilvero-capture %s\n", NameOf(way, names));
}

// Passes tile positions through to the window, and notes every move: a
// move is the one moment the hidden hole tile's Left is written.
class MoveCounter final : public tilvero::TileSurface {
 public:
  explicit MoveCounter(tilvero::TileSurface& window) : window_(window) {}
  float Left(int16_t index) const override { return window_.Left(index); }
  float Top(int16_t index) const override { return window_.Top(index); }
  void SetLeft(int16_t index, float twips) override {
    if (index == 0) std::fprintf(stderr, "tilvero-move %lld\n", MonotonicNanoseconds());
    window_.SetLeft(index, twips);
  }
  void SetTop(int16_t index, float twips) override { window_.SetTop(index, twips); }

 private:
  tilvero::TileSurface& window_;
};

// Prints each key press as it reaches a widget, and the window's
// activation as it changes: where a key seems lost, the log tells whether
// the program had it.
class KeyTracer final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* target, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && target->isWidgetType()) {
      const auto* key = static_cast<QKeyEvent*>(event);
      const auto* widget = static_cast<QWidget*>(target);
      std::fprintf(stderr, "tilvero-key %d to %s, window active %d %lld\n", key->key(),
                   widget->metaObject()->className(), widget->isActiveWindow() ? 1 : 0, MonotonicNanoseconds());
    } else if ((event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) &&
               target->isWidgetType() && static_cast<QWidget*>(target)->isWindow()) {
      std::fprintf(stderr, "tilvero-active %d %lld\n", event->type() == QEvent::WindowActivate ? 1 : 0,
                   MonotonicNanoseconds());
    }
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  tilvero::CaptureHooks captureHooks;
  if (std::getenv("TILVERO_TEST_TRACE") != nullptr) {
    std::fprintf(stderr, "tilvero-mark main %lld\n", MonotonicNanoseconds());
    tilvero::SetStartupSink(PrintMark);
    captureHooks.noteWay = PrintCaptureWay;
  }
  const char* shm = std::getenv("TILVERO_TEST_SHM");
  captureHooks.segmentIdsOnly = shm != nullptr && std::string_view(shm) == "id";
  tilvero::SetCaptureHooks(captureHooks);
  std::optional<tilvero::hooked::FixedGridRandom> fixed = tilvero::hooked::GridFromEnvironment();
  tilvero::SeededRandom seeded;
  tilvero::RandomSource& random = fixed ? static_cast<tilvero::RandomSource&>(*fixed) : seeded;
  const bool fault = std::getenv("TILVERO_TEST_FAULT") != nullptr;
  const bool trace = std::getenv("TILVERO_TEST_TRACE") != nullptr;
  std::optional<MoveCounter> counter;
  return tilvero::RunApplication(argc > 0 ? argv[0] : "tilvero", random,
                                 [&](tilvero::Puzzle& puzzle, tilvero::PuzzleWindow& form) {
                                   if (fault) {
                                     // Column 10: every neighbour test but the left one
                                     // reads outside the board. Column 9 would not do:
                                     // on an 8-column grid its left neighbour is a real
                                     // tile, which a shuffle can move without a fault.
                                     puzzle.HoleCol = 10;
                                   }
                                   if (trace) {
                                     std::fprintf(stderr, "tilvero-frame-period %.6f\n", form.Pacer().FramePeriodMs());
                                     counter.emplace(form);
                                     puzzle.BindWindow(*counter, form);
                                     qApp->installEventFilter(new KeyTracer(qApp));
                                   }
                                 });
}
