// A start from a launcher that shows the desktop's "starting" state (a busy
// pointer, a bouncing icon): the launcher hands the program an id in
// DESKTOP_STARTUP_ID, and the program ends that state with a "remove"
// message on the root window once its puzzle is up, never before the
// screen's picture is taken, and only once.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "PuzzleFixture.h"
#include "StartupMessages.h"

namespace tilvero::e2e {
namespace {

// The time of a start-up mark the test build prints, in ns of
// CLOCK_MONOTONIC; -1 when it is not in `log`.
int64_t MarkIn(const std::string& log, const std::string& mark) {
  std::ifstream in(log);
  const std::string prefix = "tilvero-mark " + mark + " ";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) == 0) return std::stoll(line.substr(prefix.size()));
  }
  return -1;
}

class StartupNotification : public PuzzleTest {};

TEST_F(StartupNotification, EndsOnceThePuzzleIsUp) {
  LaunchOptions options;
  options.windowManager = true;
  options.hooked = true;
  const std::string id = "tilvero-e2e-" + std::to_string(::getpid()) + "_TIME0";
  options.env = {{"DESKTOP_STARTUP_ID", id}, {"TILVERO_TEST_TRACE", "1"}};
  ASSERT_NO_FATAL_FAILURE(StartDisplay(options));
  const StartupMessages messages(Display());
  ASSERT_TRUE(messages.Open()) << "cannot open " << Display();
  StartProgram(options);
  ASSERT_NO_FATAL_FAILURE(WaitForPuzzle());

  const std::string remove = "remove: ID=" + id;
  const auto removals = [&] {
    const auto read = messages.Read();
    return std::count_if(read.begin(), read.end(), [&](const auto& message) { return message.text == remove; });
  };
  ASSERT_TRUE(xdriver::WaitUntil([&] { return removals() > 0; }, std::chrono::milliseconds(kPatience)))
      << "the program never ended its startup sequence; the messages on the root window:\n"
      << messages.All();
  EXPECT_EQ(removals(), 1) << messages.All();

  const int64_t captured = MarkIn((Artifacts() / "tilvero.log").string(), "screen-captured");
  ASSERT_GT(captured, 0) << "the program printed no screen-captured mark";
  const auto read = messages.Read();
  const auto removal =
      std::find_if(read.begin(), read.end(), [&](const auto& message) { return message.text == remove; });
  EXPECT_GT(removal->cameAt, captured) << "the startup sequence ended before the screen's picture was taken";
}

}  // namespace
}  // namespace tilvero::e2e
