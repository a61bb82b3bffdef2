// Whether the desktop is a Wayland session, where an X client's screen grab
// sees only the other X clients.

#include "WaylandSession.h"

#include <gtest/gtest.h>

#include "CaseName.h"

namespace tilvero::testing {
namespace {

struct SessionCase {
  const char* name;
  const char* waylandDisplay;  // WAYLAND_DISPLAY; null: unset
  const char* sessionType;     // XDG_SESSION_TYPE; null: unset
  bool wayland;
};

const SessionCase kCases[] = {
    {"DisplayAndSessionType", "wayland-0", "wayland", true},
    {"DisplayOnly", "wayland-1", nullptr, true},
    {"DisplayInAnX11Session", "wayland-1", "x11", true},
    {"SessionTypeOnly", nullptr, "wayland", true},
    {"SessionTypeWithEmptyDisplay", "", "wayland", true},
    {"X11Session", nullptr, "x11", false},
    {"X11SessionWithEmptyDisplay", "", "x11", false},
    {"TtySession", nullptr, "tty", false},
    {"EmptySessionType", nullptr, "", false},
    {"NeitherVariable", nullptr, nullptr, false},
};

class WaylandSession : public ::testing::TestWithParam<SessionCase> {};

TEST_P(WaylandSession, IsTold) {
  const SessionCase& c = GetParam();
  EXPECT_EQ(InWaylandSession(c.waylandDisplay, c.sessionType), c.wayland);
}

INSTANTIATE_TEST_SUITE_P(Sessions, WaylandSession, ::testing::ValuesIn(kCases), CaseName());

}  // namespace
}  // namespace tilvero::testing
