// The rules by which the desktop's picture is waited for and taken on
// Wayland: how long the portal may take in each state, what the permission
// store's entries mean, which backend counts as running, and which of
// KWin's raw pictures we take.

#include <gtest/gtest.h>

#include <QImage>
#include <chrono>

#include "CaseName.h"
#include "PortalAppId.h"
#include "PortalScreenshot.h"
#include "ScreenshotBounds.h"
#include "KWinScreenshot.h"

namespace tilvero::testing {
namespace {

using namespace std::chrono_literals;

// The program's own limits: a person gets at least a minute to read the
// portal's question, a starting portal more than the usual patience.
TEST(PortalPatience, GivesAPersonAndAStartingPortalTheirTime) {
  // Built with its defaults, so a change to them is what this test notices. The time for an answer
  // is bounded on both sides, from 2 to 5 s; the other two only from below.
  const PortalPatience patience;
  EXPECT_GE(patience.user, 60s);
  EXPECT_GE(patience.starting, 30s);
  EXPECT_LE(patience.answer, 5s);
  EXPECT_GE(patience.answer, 2s);
}

// One state of the portal, its backend and the stored permission, with the limit that must come
// out of it.
struct LimitCase {
  const char* name;
  bool portalUp;
  bool backendUp;
  ScreenshotPermission permission;
  std::chrono::milliseconds limit;  // with answer 1 s, starting 2 s, user 3 s
};

// A stored yes and a stored no count alike: 1 s when portal and backend are both up, 2 s as soon
// as either is not. Without a stored answer a person may have to be asked, so the limit is 3 s,
// even while both are still starting.
const LimitCase kLimitCases[] = {
    {"UpAndGranted", true, true, ScreenshotPermission::Granted, 1s},
    {"UpAndDenied", true, true, ScreenshotPermission::Denied, 1s},
    {"UpAndNotStored", true, true, ScreenshotPermission::NotStored, 3s},
    {"UpAndNoStore", true, true, ScreenshotPermission::Unknown, 3s},
    {"BackendStartingAndGranted", true, false, ScreenshotPermission::Granted, 2s},
    {"BackendStartingAndDenied", true, false, ScreenshotPermission::Denied, 2s},
    {"PortalStartingAndGranted", false, true, ScreenshotPermission::Granted, 2s},
    {"BothStartingAndGranted", false, false, ScreenshotPermission::Granted, 2s},
    {"StartingAndNotStored", false, false, ScreenshotPermission::NotStored, 3s},
};

class PortalLimitTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(PortalLimitTest, FitsTheState) {
  const LimitCase& c = GetParam();
  // The three times differ, so the result tells which of them was picked.
  EXPECT_EQ(PortalLimit(PortalPatience{1s, 2s, 3s}, c.portalUp, c.backendUp, c.permission), c.limit);
}

INSTANTIATE_TEST_SUITE_P(States, PortalLimitTest, ::testing::ValuesIn(kLimitCases), CaseName());

// With nothing running and no stored answer, the pick would be the 1 s for the user; the 4 s for
// an answer holds as the lower bound.
TEST(PortalLimit, IsNeverBelowTheUsualPatience) {
  // A portal that answers at once gets its usual time even where the
  // other limits are set shorter.
  EXPECT_EQ(PortalLimit(PortalPatience{4s, 1s, 1s}, false, false, ScreenshotPermission::NotStored), 4s);
}

struct PermissionCase {
  const char* name;
  // App id to the answers stored for it. The list may be empty, which counts as nothing stored.
  QMap<QString, QStringList> entries;
  const char* appId;  // the id the portal knows us by
  ScreenshotPermission permission;
};

class PermissionEntries : public ::testing::TestWithParam<PermissionCase> {};

TEST_P(PermissionEntries, AreRead) {
  // Only the list under the app's own id decides. A yes is Granted and a no is Denied; a missing
  // entry, an empty list or another word such as ask is NotStored, so that the user may still be
  // asked.
  EXPECT_EQ(PermissionFromEntries(GetParam().entries, QString::fromUtf8(GetParam().appId)), GetParam().permission);
}

const QString kOurs = QStringLiteral("org.tilvero.Tilvero");
const QString kUnsandboxed;

// No case expects Unknown, not even the one with an empty map: having read a store without finding
// an answer is NotStored. PortalLimit gives the two the same time when portal and backend are up.
INSTANTIATE_TEST_SUITE_P(
    Entries, PermissionEntries,
    ::testing::Values(
        PermissionCase{"Yes", {{kUnsandboxed, {QStringLiteral("yes")}}}, "", ScreenshotPermission::Granted},
        PermissionCase{"No", {{kUnsandboxed, {QStringLiteral("no")}}}, "", ScreenshotPermission::Denied},
        PermissionCase{"NoEntries", {}, "", ScreenshotPermission::NotStored},
        PermissionCase{"EmptyEntry", {{kUnsandboxed, {}}}, "", ScreenshotPermission::NotStored},
        PermissionCase{"SomethingElse", {{kUnsandboxed, {QStringLiteral("ask")}}}, "", ScreenshotPermission::NotStored},
        // Another program's answer is not ours.
        PermissionCase{"OnlyASandboxedProgram",
                       {{QStringLiteral("org.example.Shooter"), {QStringLiteral("yes")}}},
                       "",
                       ScreenshotPermission::NotStored},
        PermissionCase{
            "OursBesideAnother",
            {{QStringLiteral("org.example.Shooter"), {QStringLiteral("yes")}}, {kUnsandboxed, {QStringLiteral("no")}}},
            "",
            ScreenshotPermission::Denied},
        // Known by our own id (the portal's registry, or an app grid's scope):
        // the answer for '' is not ours, nor ours for ''.
        PermissionCase{
            "OurIdYes", {{kOurs, {QStringLiteral("yes")}}}, "org.tilvero.Tilvero", ScreenshotPermission::Granted},
        PermissionCase{
            "OurIdNo", {{kOurs, {QStringLiteral("no")}}}, "org.tilvero.Tilvero", ScreenshotPermission::Denied},
        PermissionCase{"OurIdOnlyUnsandboxedStored",
                       {{kUnsandboxed, {QStringLiteral("yes")}}},
                       "org.tilvero.Tilvero",
                       ScreenshotPermission::NotStored},
        PermissionCase{
            "UnsandboxedOnlyOurIdStored", {{kOurs, {QStringLiteral("yes")}}}, "", ScreenshotPermission::NotStored},
        PermissionCase{"OurIdBesideUnsandboxed",
                       {{kUnsandboxed, {QStringLiteral("yes")}}, {kOurs, {QStringLiteral("no")}}},
                       "org.tilvero.Tilvero",
                       ScreenshotPermission::Denied}),
    CaseName());

// The text of a process's cgroup file and the app id to be read from it, empty where the unit
// names no app.
struct AppIdCase {
  const char* name;
  const char* cgroup;  // /proc/PID/cgroup
  const char* appId;
};

class PortalAppIdTest : public ::testing::TestWithParam<AppIdCase> {};

TEST_P(PortalAppIdTest, ComesFromTheUnit) {
  // The cgroup text is added to the failure message, since the id alone would not show which part
  // of the path was misread.
  EXPECT_EQ(AppIdFromCgroup(GetParam().cgroup), QString::fromUtf8(GetParam().appId)) << GetParam().cgroup;
}

// The id is what remains of an app unit's name without the app prefix, the launcher if there is
// one, and the number or instance at the end. In Escaped, \x2d is systemd's way to write a hyphen
// inside a name, so Two\x2dWords becomes Two-Words, while the plain hyphen before 9 separates. A
// single word such as tilvero is not taken for an id, a slice named after an app does not lend its
// name to the scopes in it, and only the line of the version 2 hierarchy, the one starting with
// 0::, is read.
INSTANTIATE_TEST_SUITE_P(
    Units, PortalAppIdTest,
    ::testing::Values(
        AppIdCase{
            "AppGrid",
            "0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-org.tilvero.Tilvero-4711.scope\n",
            "org.tilvero.Tilvero"},
        AppIdCase{"AppSliceOnly", "0::/app.slice/app-gnome-org.tilvero.Tilvero-2.scope\n", "org.tilvero.Tilvero"},
        AppIdCase{"NoLauncher",
                  "0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-org.tilvero.Tilvero-77.scope\n",
                  "org.tilvero.Tilvero"},
        AppIdCase{"Service",
                  "0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-kde-org.tilvero.Tilvero@x1.service\n",
                  "org.tilvero.Tilvero"},
        AppIdCase{"Escaped", "0::/app.slice/app-gnome-org.example.Two\\x2dWords-9.scope\n", "org.example.Two-Words"},
        AppIdCase{"ChildCgroupOfTheScope", "0::/app.slice/app-gnome-org.tilvero.Tilvero-2.scope/inner\n",
                  "org.tilvero.Tilvero"},
        AppIdCase{"Terminal",
                  "0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-org.gnome.Terminal.slice/"
                  "vte-spawn-1f.scope\n",
                  ""},
        AppIdCase{"LoginSession", "0::/user.slice/user-1000.slice/session-2.scope\n", ""},
        AppIdCase{"Root", "0::/\n", ""}, AppIdCase{"NotAnAppId", "0::/app.slice/app-gnome-tilvero-3.scope\n", ""},
        AppIdCase{"OnlyVersion1Hierarchy", "1:name=systemd:/app.slice/app-gnome-org.tilvero.Tilvero-2.scope\n", ""},
        AppIdCase{"Empty", "", ""}),
    CaseName());

// `owned` holds the bus names that have an owner now, so those backends run; `activatable` holds
// the names the bus can start on request. `desktops` may list several names, parted by colons.
struct BackendCase {
  const char* name;
  QStringList owned;
  QStringList activatable;
  const char* desktops;  // XDG_CURRENT_DESKTOP
  bool up;
};

const QString kKde = QStringLiteral("org.freedesktop.impl.portal.desktop.kde");
const QString kGnome = QStringLiteral("org.freedesktop.impl.portal.desktop.gnome");
const QString kGtk = QStringLiteral("org.freedesktop.impl.portal.desktop.gtk");
const QString kWlr = QStringLiteral("org.freedesktop.impl.portal.desktop.wlr");

class BackendTest : public ::testing::TestWithParam<BackendCase> {};

TEST_P(BackendTest, IsToldRunning) {
  const BackendCase& c = GetParam();
  EXPECT_EQ(PortalBackendUp(c.owned, c.activatable, QString::fromLatin1(c.desktops)), c.up);
}

// A backend whose last name part matches a listed desktop, letter case aside, is the one that must
// be running. KdeNotYetWhileGtkRuns shows why `activatable` is needed: it tells that a KDE backend
// exists, so the running GTK one does not count. For ubuntu:GNOME, the name without a backend does
// not keep the other from matching.
INSTANTIATE_TEST_SUITE_P(
    Desktops, BackendTest,
    ::testing::Values(BackendCase{"KdeRunning", {kKde, kGtk}, {kKde, kGtk}, "KDE", true},
                      // The KDE backend starts with the first request; the GTK one running
                      // does not answer for it.
                      BackendCase{"KdeNotYetWhileGtkRuns", {kGtk}, {kKde, kGtk}, "KDE", false},
                      BackendCase{"GnomeAfterADistributionName", {kGnome}, {kGnome, kGtk}, "ubuntu:GNOME", true},
                      BackendCase{"GnomeNotYet", {}, {kGnome, kGtk}, "ubuntu:GNOME", false},
                      // sway has no backend of its own name: any running backend does.
                      BackendCase{"SwayWithWlr", {kWlr}, {kWlr}, "sway", true},
                      BackendCase{"SwayWithNone", {}, {kWlr}, "sway", false},
                      BackendCase{"NoDesktopNamed", {kWlr}, {kWlr}, "", true},
                      BackendCase{"NothingAtAll", {}, {}, "", false}),
    CaseName());

// An answer as KWin would send it, and whether a picture may be read by it.
struct RawCase {
  const char* name;
  QVariantMap results;
  bool taken;
};

// A complete answer, from which a case departs by an argument or through With and Without.
// `stride` is the bytes from one row to the next, padding included.
QVariantMap Raw(uint width, uint height, uint stride, uint format) {
  return {{QStringLiteral("type"), QStringLiteral("raw")},
          {QStringLiteral("width"), width},
          {QStringLiteral("height"), height},
          {QStringLiteral("stride"), stride},
          {QStringLiteral("format"), format},
          {QStringLiteral("scale"), 1.0}};
}

QVariantMap Without(QVariantMap map, const char* key) {
  // The map came by value, so the caller's own keeps the key.
  map.remove(QString::fromLatin1(key));
  return map;
}

QVariantMap With(QVariantMap map, const char* key, const QVariant& value) {
  // Inserting replaces the value already under the key, and may change its type: WidthNotANumber
  // puts a text where a number was.
  map.insert(QString::fromLatin1(key), value);
  return map;
}

// The answer gives the format as the number of a QImage::Format. This one takes four bytes a
// pixel, hence the widths times 4 in the cases.
constexpr uint kArgb = QImage::Format_ARGB32_Premultiplied;

// On a desktop of 1680 x 840 device pixels, which KWin may give at twice
// the toolkit's scale: 3360 x 1680 at the most.
class KWinRaw : public ::testing::TestWithParam<RawCase> {
 protected:
  void SetUp() override { SetDesktopSizeForScreenshots(QSize(1680, 840)); }
  // The size is set through a free function and outlives the fixture. An invalid size puts it
  // back, so that no later test in the same process is held to 1680 x 840.
  void TearDown() override { SetDesktopSizeForScreenshots(QSize()); }
};

TEST_P(KWinRaw, IsTakenOrNot) {
  const RawCase& c = GetParam();
  const KWinRawPicture raw = KWinPictureFromResults(c.results);
  // Format_Invalid is the sign of a refused answer. The other fields are compared only for a taken
  // one.
  EXPECT_EQ(raw.format != QImage::Format_Invalid, c.taken);
  if (c.taken) {
    EXPECT_EQ(raw.width, c.results.value(QStringLiteral("width")).toInt());
    EXPECT_EQ(raw.height, c.results.value(QStringLiteral("height")).toInt());
    // The size counts whole rows with their padding: RowsPadded has rows of 128 bytes, so 20 of
    // them make 2560, not the 2400 its pixels fill.
    EXPECT_EQ(raw.Bytes(), c.results.value(QStringLiteral("stride")).toLongLong() * raw.height);
  }
}

// Both sides of each limit are tried. Exactly 3360 x 1680 is taken, while 3361 columns or 1681
// rows are not, however small the other side. A row of 30 pixels at four bytes needs 120, so 119
// is too short; 31 pixels at three bytes need 93, and 96 is fine. LargestSideWithinAGibibyte comes
// to exactly 2^30 bytes and is still refused, being far larger than twice this desktop. Indexed
// has rows long enough for its pixels, so there it is the format that is refused.
INSTANTIATE_TEST_SUITE_P(
    Answers, KWinRaw,
    ::testing::Values(RawCase{"Argb", Raw(1680, 840, 1680 * 4, kArgb), true},
                      RawCase{"RowsPadded", Raw(30, 20, 30 * 4 + 8, QImage::Format_RGB32), true},
                      RawCase{"Rgb888", Raw(31, 20, 96, QImage::Format_RGB888), true},
                      RawCase{"RowsTooShort", Raw(30, 20, 30 * 4 - 1, kArgb), false},
                      RawCase{"NoWidth", Raw(0, 20, 0, kArgb), false},
                      RawCase{"TooWide", Raw(100000, 2, 400000, kArgb), false},
                      RawCase{"TooLarge", Raw(16384, 16384, 16384 * 8, kArgb), false},
                      RawCase{"TwiceTheDesktop", Raw(3360, 1680, 3360 * 4, kArgb), true},
                      RawCase{"WiderThanTwiceTheDesktop", Raw(3361, 20, 3361 * 4, kArgb), false},
                      RawCase{"TallerThanTwiceTheDesktop", Raw(30, 1681, 30 * 4, kArgb), false},
                      RawCase{"LargestSideWithinAGibibyte", Raw(16384, 16384, 16384 * 4, kArgb), false},
                      RawCase{"Indexed", Raw(30, 20, 32, QImage::Format_Indexed8), false},
                      RawCase{"InvalidFormat", Raw(30, 20, 120, QImage::Format_Invalid), false},
                      RawCase{"UnknownFormat", Raw(30, 20, 120, 9999), false},
                      RawCase{"NotRaw", With(Raw(30, 20, 120, kArgb), "type", QStringLiteral("png")), false},
                      RawCase{"NoType", Without(Raw(30, 20, 120, kArgb), "type"), false},
                      RawCase{"NoStride", Without(Raw(30, 20, 120, kArgb), "stride"), false},
                      RawCase{"WidthNotANumber", With(Raw(30, 20, 120, kArgb), "width", QStringLiteral("wide")),
                              false}),
    CaseName());

}  // namespace
}  // namespace tilvero::testing
