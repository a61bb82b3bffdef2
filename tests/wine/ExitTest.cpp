// Leaving: the Escape key, the "Выход" button and Alt+F4 end the program at
// once with status 0, its window gone.

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "CaseName.h"
#include "WinePuzzle.h"

namespace tilvero::wine {
namespace {

enum class Way { EscapeKey, ExitButton, AltF4 };

struct ExitCase {
  const char* name;
  Way way;
  friend void PrintTo(const ExitCase& c, std::ostream* out) { *out << c.name; }
};

const ExitCase kExits[] = {
    {"EscapeKey", Way::EscapeKey},
    {"ExitButton", Way::ExitButton},
    {"AltF4", Way::AltF4},
};

class Exit : public WinePuzzleTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(Exit, EndsTheProgramWithStatusZero) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  // TearDown reports a program that ended by itself unless exitExpected_ is set, so the exit is
  // announced before the input that causes it.
  ExpectExit();
  if (GetParam().way == Way::EscapeKey) {
    // Keys go to whichever window has the focus, so both keyboard ways set it first; the click is
    // aimed by position and does without.
    FocusWindow();
    Note("key Escape");
    X().TapEscape();
  } else if (GetParam().way == Way::AltF4) {
    FocusWindow();
    Note("keys Alt+F4");
    X().TapKey(XK_F4, XK_Alt_L);
  } else {
    Note("click on the exit button");
    X().Click(Layout().ExitButtonCentre());
  }
  const auto status = Program().WaitFor(kPatience);
  // An empty status means the wait ran out. The check is fatal because the next line dereferences
  // it.
  ASSERT_TRUE(status.has_value()) << "the program still runs 30 s later";
  EXPECT_TRUE(status->Success()) << "the program " << status->Describe() << "\n" << Program().LogTail();
  // A clean status alone would not show that the window has left the X server too.
  EXPECT_FALSE(FindWindowByTitle(X(), "Form1").has_value()) << "its window is still there";
}

INSTANTIATE_TEST_SUITE_P(Leaving, Exit, ::testing::ValuesIn(kExits), tilvero::testing::CaseName());

}  // namespace
}  // namespace tilvero::wine
