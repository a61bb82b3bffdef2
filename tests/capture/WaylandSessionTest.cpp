// Whether the desktop is a Wayland session, where an X client's screen grab
// sees only the other X clients and a Wayland client cannot place itself.

#include "WaylandSession.h"

#include <gtest/gtest.h>

#include "CaseName.h"

namespace tilvero::testing {
namespace {

// The signs of one desktop and the verdict expected from them together.
struct SessionCase {
  const char* name;
  const char* platform;        // the toolkit's platform
  const char* waylandDisplay;  // WAYLAND_DISPLAY; null: unset
  const char* sessionType;     // XDG_SESSION_TYPE; null: unset
  bool xwayland;               // the X server is Xwayland
  bool wayland;
};

// For an X client any one sign is enough: a non-empty display, the session type wayland, or an
// Xwayland server. A sign against it does not cancel one for it: display wayland-1 with session
// type x11 is still Wayland. An empty variable counts as no sign.
const SessionCase kCases[] = {
    {"WaylandClient", "wayland", "wayland-0", "wayland", false, true},
    {"WaylandClientWithoutVariables", "wayland", nullptr, nullptr, false, true},
    {"WaylandEglClient", "wayland-egl", nullptr, nullptr, false, true},
    {"XClientWithDisplayAndSessionType", "xcb", "wayland-0", "wayland", false, true},
    {"XClientWithDisplayOnly", "xcb", "wayland-1", nullptr, false, true},
    {"XClientWithDisplayInAnX11Session", "xcb", "wayland-1", "x11", false, true},
    {"XClientWithSessionTypeOnly", "xcb", nullptr, "wayland", false, true},
    {"XClientWithSessionTypeAndEmptyDisplay", "xcb", "", "wayland", false, true},
    {"XClientOnXwaylandWithoutVariables", "xcb", nullptr, nullptr, true, true},
    {"XClientOnXwaylandInWhatSaysX11", "xcb", "", "x11", true, true},
    {"XClientInAnX11Session", "xcb", nullptr, "x11", false, false},
    {"XClientWithEmptyDisplay", "xcb", "", "x11", false, false},
    {"XClientInATtySession", "xcb", nullptr, "tty", false, false},
    {"XClientWithEmptySessionType", "xcb", nullptr, "", false, false},
    {"XClientWithoutVariables", "xcb", nullptr, nullptr, false, false},
    {"Offscreen", "offscreen", nullptr, nullptr, false, false},
};

class WaylandSession : public ::testing::TestWithParam<SessionCase> {};

// The signs are filled in by hand, so the result does not depend on the desktop the test runs on.
TEST_P(WaylandSession, IsTold) {
  const SessionCase& c = GetParam();
  SessionSigns signs;
  signs.platform = QString::fromLatin1(c.platform);
  signs.waylandDisplay = c.waylandDisplay;
  signs.sessionType = c.sessionType;
  signs.xwayland = c.xwayland;
  EXPECT_EQ(InWaylandSession(signs), c.wayland);
}

INSTANTIATE_TEST_SUITE_P(Sessions, WaylandSession, ::testing::ValuesIn(kCases), CaseName());

// The name must begin with XWAYLAND in capitals: xwayland0 fails on case, and MY-XWAYLAND because
// the word is not at the start. Numbers of more than one digit are accepted, as in XWAYLAND12.
TEST(XwaylandOutputName, IsTold) {
  for (const char* name : {"XWAYLAND0", "XWAYLAND12"})
    EXPECT_TRUE(IsXwaylandOutputName(QString::fromLatin1(name))) << name;
  for (const char* name : {"", "screen", "VGA-1", "HDMI-A-1", "Virtual-1", "xwayland0", "MY-XWAYLAND"}) {
    EXPECT_FALSE(IsXwaylandOutputName(QString::fromLatin1(name))) << name;
  }
}

}  // namespace
}  // namespace tilvero::testing
