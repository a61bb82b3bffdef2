// Run-time errors: when a puzzle procedure fails its range checks, the
// puzzle window goes away, a message titled "Tilvero" tells the user, and
// once it is dismissed the program ends with status 1 -- never with a
// crash. The test build's TILVERO_TEST_FAULT hook breaks the hole's column
// right after start-up, so the first move fails, whatever the grid and
// whatever the shuffle draws.

#include <gtest/gtest.h>

#include <iostream>

#include "CaseName.h"
#include "PuzzleFixture.h"

namespace tilvero::e2e {
namespace {

using namespace std::chrono_literals;

enum class Trigger { ClickBesideTheHole, Shuffle };

struct FaultCase {
  const char* name;
  Trigger trigger;
  // Fixed with the test build; otherwise drawn.
  const char* grid = nullptr;
  friend void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }
};

const FaultCase kFaults[] = {
    {"ClickOnATileBesideTheHole", Trigger::ClickBesideTheHole},
    {"ShuffleMove", Trigger::Shuffle},
    // Eight columns: the hole's left neighbour is a real tile.
    {"ShuffleMoveOnAnEightColumnGrid", Trigger::Shuffle, "8x7"},
};

class RunTimeError : public PuzzleTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(RunTimeError, ShowsAMessageThenEndsWithStatusOne) {
  LaunchOptions options;
  options.hooked = true;
  options.env = {{"TILVERO_TEST_FAULT", "1"}};
  if (GetParam().grid != nullptr) options.env.emplace_back("TILVERO_TEST_GRID", GetParam().grid);
  ASSERT_NO_FATAL_FAILURE(Launch(options));
  ExpectExit();
  const xdriver::WindowId puzzle = Window().id;

  // No ping here: the puzzle window goes away as the click is handled.
  if (GetParam().trigger == Trigger::ClickBesideTheHole) {
    Note("click on cell 1");
    X().Click(Layout().CellCentre(1));
  } else {
    Note("click on the shuffle button");
    X().Click(Layout().ShuffleButtonCentre());
  }

  // A new window of the program's, titled "Tilvero".
  std::optional<xdriver::WindowInfo> message;
  std::vector<xdriver::WindowInfo> windows;
  const bool shown = xdriver::WaitUntil(
      [&] {
        windows = X().WindowsOfProcess(ProgramPid());
        for (const auto& w : windows) {
          if (w.id != puzzle && (w.name == "Tilvero" || w.netName == "Tilvero")) message = w;
        }
        return message.has_value() || !Program().Running();
      },
      kPatience);
  if (!message) Shot();  // kept: shows whether the click took
  ASSERT_TRUE(shown && message.has_value())
      << "no message window titled \"Tilvero\" appeared; the program "
      << (Program().Running() ? "still runs" : Program().Status()->Describe()) << "\n"
      << Program().LogTail();
  Shot();
  for (const auto& w : windows) {
    EXPECT_NE(w.id, puzzle) << "the puzzle window is still shown beside the message";
  }
  EXPECT_TRUE(Program().Running()) << "the program did not wait for the message to be dismissed";

  // Dismiss it with the Return key, as a user would.
  X().Focus(message->id);
  ASSERT_TRUE(xdriver::WaitUntil([&] { return X().FocusedWindow() == message->id; }, kPatience));
  X().TapReturn();
  const auto status = Program().WaitFor(kPatience);
  ASSERT_TRUE(status.has_value()) << "the program still runs 20 s after the message was dismissed";
  EXPECT_TRUE(status->exited) << "the program " << status->Describe() << "\n" << Program().LogTail();
  EXPECT_EQ(status->code, 1) << "the program " << status->Describe() << "\n" << Program().LogTail();
}

INSTANTIATE_TEST_SUITE_P(Triggers, RunTimeError, ::testing::ValuesIn(kFaults), tilvero::testing::CaseName());

}  // namespace
}  // namespace tilvero::e2e
