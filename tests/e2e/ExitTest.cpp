// Leaving: the Escape key and the "Выход" button end the program at once
// with status 0.

#include <gtest/gtest.h>

#include "CaseName.h"
#include "PuzzleFixture.h"

namespace tilvero::e2e {
namespace {

enum class Way { EscapeKey, ExitButton };

struct ExitCase {
  const char* name;
  Way way;
  friend void PrintTo(const ExitCase& c, std::ostream* out) { *out << c.name; }
};

const ExitCase kExits[] = {
    {"EscapeKey", Way::EscapeKey},
    {"ExitButton", Way::ExitButton},
};

class Exit : public PuzzleTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(Exit, EndsTheProgramWithStatusZero) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  ExpectExit();
  if (GetParam().way == Way::EscapeKey) {
    // A window manager would give the new window the focus.
    X().Focus(Window().id);
    X().TapEscape();
  } else {
    X().Click(Layout().ExitButtonCentre());
  }
  const auto status = Program().WaitFor(kPatience);
  ASSERT_TRUE(status.has_value()) << "the program still runs 20 s later";
  EXPECT_TRUE(status->Success()) << "the program " << status->Describe() << "\n" << Program().LogTail();
  EXPECT_TRUE(X().WindowsOfProcess(Program().Pid()).empty());
}

INSTANTIATE_TEST_SUITE_P(Leaving, Exit, ::testing::ValuesIn(kExits), tilvero::testing::CaseName());

}  // namespace
}  // namespace tilvero::e2e
