// Which screen the puzzle covers where the desktop must be asked: GNOME's
// primary monitor from a Mutter of our own on a private session bus (run
// under dbus-run-session), sway's focused output from a sway socket of our
// own, and how the desktop's answer finds the toolkit's screen.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <optional>
#include <thread>

#include "DesktopScreen.h"

using namespace std::chrono_literals;
using tilvero::DesktopOutput;

Q_DECLARE_METATYPE(DesktopOutput)
Q_DECLARE_METATYPE(std::optional<DesktopOutput>)

namespace {

// Mutter's display settings, as GetCurrentState sends them.
struct MonitorSpec {
  QString connector, vendor, product, serial;
};
struct MonitorMode {
  QString id;
  int width = 0, height = 0;
  double refresh = 60.0, preferredScale = 1.0;
  QList<double> scales{1.0};
  QVariantMap properties;
};
struct Monitor {
  MonitorSpec spec;
  QList<MonitorMode> modes;
  QVariantMap properties;
};
struct LogicalMonitor {
  int x = 0, y = 0;
  double scale = 1.0;
  uint transform = 0;
  bool primary = false;
  QList<MonitorSpec> monitors;
  QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& out, const MonitorSpec& m) {
  out.beginStructure();
  out << m.connector << m.vendor << m.product << m.serial;
  out.endStructure();
  return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, MonitorSpec& m) {
  in.beginStructure();
  in >> m.connector >> m.vendor >> m.product >> m.serial;
  in.endStructure();
  return in;
}
QDBusArgument& operator<<(QDBusArgument& out, const MonitorMode& m) {
  out.beginStructure();
  out << m.id << m.width << m.height << m.refresh << m.preferredScale << m.scales << m.properties;
  out.endStructure();
  return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, MonitorMode& m) {
  in.beginStructure();
  in >> m.id >> m.width >> m.height >> m.refresh >> m.preferredScale >> m.scales >> m.properties;
  in.endStructure();
  return in;
}
QDBusArgument& operator<<(QDBusArgument& out, const Monitor& m) {
  out.beginStructure();
  out << m.spec << m.modes << m.properties;
  out.endStructure();
  return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, Monitor& m) {
  in.beginStructure();
  in >> m.spec >> m.modes >> m.properties;
  in.endStructure();
  return in;
}
QDBusArgument& operator<<(QDBusArgument& out, const LogicalMonitor& m) {
  out.beginStructure();
  out << m.x << m.y << m.scale << m.transform << m.primary << m.monitors << m.properties;
  out.endStructure();
  return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, LogicalMonitor& m) {
  in.beginStructure();
  in >> m.x >> m.y >> m.scale >> m.transform >> m.primary >> m.monitors >> m.properties;
  in.endStructure();
  return in;
}

}  // namespace

Q_DECLARE_METATYPE(MonitorSpec)
Q_DECLARE_METATYPE(MonitorMode)
Q_DECLARE_METATYPE(Monitor)
Q_DECLARE_METATYPE(LogicalMonitor)

namespace {

const QString kMutterService = QStringLiteral("org.gnome.Mutter.DisplayConfig");
const QString kMutterPath = QStringLiteral("/org/gnome/Mutter/DisplayConfig");

// Monitors side by side, 1920 wide each, the one at `primary` primary
// (none where it is -1); their connectors are "DP-1", "DP-2", ...
QList<LogicalMonitor> SideBySide(int count, int primary) {
  QList<LogicalMonitor> logical;
  for (int i = 0; i < count; ++i) {
    LogicalMonitor m;
    m.x = 1920 * i;
    m.primary = i == primary;
    m.monitors = {MonitorSpec{QStringLiteral("DP-%1").arg(i + 1), QStringLiteral("MetaProducts Inc."),
                              QStringLiteral("MetaMonitor"), QStringLiteral("0x%1").arg(i)}};
    logical.append(m);
  }
  return logical;
}

// Mutter's display settings, answering GetCurrentState with the monitors
// the test gives, or never.
class FakeMutter : public QDBusVirtualObject {
 public:
  QList<LogicalMonitor> logical;
  bool silent = false;

  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != QLatin1String("GetCurrentState")) return false;
    if (silent) {
      message.setDelayedReply(true);  // and never answers
      return true;
    }
    QList<Monitor> monitors;
    for (const LogicalMonitor& m : logical) {
      for (const MonitorSpec& spec : m.monitors) {
        MonitorMode mode;
        mode.id = QStringLiteral("1920x1080@60");
        mode.width = 1920;
        mode.height = 1080;
        monitors.append(Monitor{spec, {mode}, {}});
      }
    }
    QDBusMessage reply = message.createReply();
    reply << uint(1) << QVariant::fromValue(monitors) << QVariant::fromValue(logical) << QVariantMap();
    return connection.send(reply);
  }
};

// A sway of our own on a socket in a folder of the test's: it takes one
// connection, checks the GET_OUTPUTS request and answers as the test says.
class FakeSway {
 public:
  enum class Way { Answers, Silent, WrongMagic };

  FakeSway(const QString& path, Way way, QByteArray json) {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = path.toLocal8Bit();
    std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 1) != 0) {
      return;
    }
    server_ = std::thread([this, way, json] {
      const int peer = ::accept(listener_, nullptr, nullptr);
      if (peer < 0) return;
      char request[14] = {};
      uint32_t length = 0, type = 0;
      if (::recv(peer, request, sizeof request, MSG_WAITALL) == sizeof request) {
        std::memcpy(&length, request + 6, 4);
        std::memcpy(&type, request + 10, 4);
        requestRight = std::memcmp(request, "i3-ipc", 6) == 0 && length == 0 && type == 3;
      }
      if (way != Way::Silent) {
        QByteArray reply(way == Way::WrongMagic ? "i3-ipX" : "i3-ipc");
        const uint32_t size = static_cast<uint32_t>(json.size());
        reply.append(reinterpret_cast<const char*>(&size), 4).append(reinterpret_cast<const char*>(&type), 4);
        reply.append(json);
        (void)::send(peer, reply.constData(), static_cast<size_t>(reply.size()), MSG_NOSIGNAL);
      } else {
        char end = 0;
        (void)::recv(peer, &end, 1, 0);  // until the asker gives up
      }
      ::close(peer);
    });
  }
  ~FakeSway() {
    ::shutdown(listener_, SHUT_RDWR);
    if (server_.joinable()) server_.join();
    ::close(listener_);
  }
  FakeSway(const FakeSway&) = delete;
  FakeSway& operator=(const FakeSway&) = delete;

  std::atomic<bool> requestRight{false};

 private:
  int listener_ = -1;
  std::thread server_;
};

// What `swaymsg -t get_outputs` shows of two outputs, the second focused.
const QByteArray kTwoOutputsSecondFocused = R"([
  {"id": 3, "name": "HEADLESS-1", "active": true, "focused": false,
   "rect": {"x": 0, "y": 0, "width": 1680, "height": 840}, "scale": 1.0},
  {"id": 4, "name": "HEADLESS-2", "active": true, "focused": true,
   "rect": {"x": 1680, "y": 0, "width": 4720, "height": 2160}, "scale": 2.0}
])";

QString Describe(const std::optional<DesktopOutput>& output) {
  if (!output) return QStringLiteral("none");
  return QStringLiteral("%1 at (%2, %3)").arg(output->name).arg(output->topLeft.x()).arg(output->topLeft.y());
}

}  // namespace

class DesktopScreenTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    qDBusRegisterMetaType<MonitorSpec>();
    qDBusRegisterMetaType<QList<MonitorSpec>>();
    qDBusRegisterMetaType<MonitorMode>();
    qDBusRegisterMetaType<QList<MonitorMode>>();
    qDBusRegisterMetaType<Monitor>();
    qDBusRegisterMetaType<QList<Monitor>>();
    qDBusRegisterMetaType<LogicalMonitor>();
    qDBusRegisterMetaType<QList<LogicalMonitor>>();
  }

  // The toolkit's screens by name and corner; on Xwayland the names are
  // the X server's own, and the corner tells.
  void theDesktopsOutputFindsTheToolkitsScreen_data() {
    QTest::addColumn<QList<DesktopOutput>>("screens");
    QTest::addColumn<DesktopOutput>("wanted");
    QTest::addColumn<int>("index");
    const QList<DesktopOutput> wayland{{"DP-1", {0, 0}}, {"DP-2", {1920, 0}}};
    const QList<DesktopOutput> xwayland{{"XWAYLAND0", {0, 0}}, {"XWAYLAND1", {1920, 0}}};
    QTest::newRow("by name") << wayland << DesktopOutput{"DP-2", {1920, 0}} << 1;
    QTest::newRow("the name before the corner") << wayland << DesktopOutput{"DP-1", {1920, 0}} << 0;
    QTest::newRow("by corner on Xwayland") << xwayland << DesktopOutput{"DP-2", {1920, 0}} << 1;
    QTest::newRow("neither") << xwayland << DesktopOutput{"DP-3", {3840, 0}} << -1;
    QTest::newRow("two at one corner") << QList<DesktopOutput>{{"A", {0, 0}}, {"B", {0, 0}}}
                                       << DesktopOutput{"DP-1", {0, 0}} << -1;
  }
  void theDesktopsOutputFindsTheToolkitsScreen() {
    QFETCH(QList<DesktopOutput>, screens);
    QFETCH(DesktopOutput, wanted);
    QFETCH(int, index);
    QCOMPARE(tilvero::MatchScreen(screens, wanted), index);
  }

  void gnomesPrimaryMonitorIsTheOneMutterMarks_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("primary");
    QTest::addColumn<QString>("expected");
    QTest::newRow("the second of two") << 2 << 1 << "DP-2 at (1920, 0)";
    QTest::newRow("the first of two") << 2 << 0 << "DP-1 at (0, 0)";
    QTest::newRow("the third of three") << 3 << 2 << "DP-3 at (3840, 0)";
    QTest::newRow("none marked") << 2 << -1 << "none";
  }
  void gnomesPrimaryMonitorIsTheOneMutterMarks() {
    QFETCH(int, count);
    QFETCH(int, primary);
    QFETCH(QString, expected);
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) QSKIP("no session bus: run under dbus-run-session");
    QDBusConnection mutterBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("mutter"));
    FakeMutter mutter;
    mutter.logical = SideBySide(count, primary);
    QVERIFY(mutterBus.registerVirtualObject(kMutterPath, &mutter));
    QVERIFY(mutterBus.registerService(kMutterService));
    const auto found = tilvero::GnomePrimaryMonitor(QDBusConnection::sessionBus(), QDeadlineTimer(30s));
    mutterBus.unregisterService(kMutterService);
    mutterBus.unregisterObject(kMutterPath);
    QCOMPARE(Describe(found), expected);
  }

  // A session without Mutter, and a Mutter that never answers: the
  // toolkit's choice stands, and the silent one is waited for no longer
  // than the limit.
  void noMutterOrASilentOneTellsNothing() {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) QSKIP("no session bus: run under dbus-run-session");
    QCOMPARE(Describe(tilvero::GnomePrimaryMonitor(QDBusConnection::sessionBus(), QDeadlineTimer(30s))),
             QStringLiteral("none"));

    QDBusConnection mutterBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("mutter"));
    FakeMutter mutter;
    mutter.silent = true;
    QVERIFY(mutterBus.registerVirtualObject(kMutterPath, &mutter));
    QVERIFY(mutterBus.registerService(kMutterService));
    QElapsedTimer waited;
    waited.start();
    const auto found = tilvero::GnomePrimaryMonitor(QDBusConnection::sessionBus(), QDeadlineTimer(300ms));
    const qint64 elapsed = waited.elapsed();
    mutterBus.unregisterService(kMutterService);
    mutterBus.unregisterObject(kMutterPath);
    QCOMPARE(Describe(found), QStringLiteral("none"));
    QVERIFY2(elapsed >= 250, qPrintable(QStringLiteral("gave up after %1 ms").arg(elapsed)));
  }

  void swaysFocusedOutputIsTheOneItMarks_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");
    QTest::newRow("the second focused") << kTwoOutputsSecondFocused << "HEADLESS-2 at (1680, 0)";
    QTest::newRow("none focused") << QByteArray(R"([{"name": "HEADLESS-1", "focused": false}])") << "none";
    QTest::newRow("not JSON") << QByteArray("HEADLESS-1") << "none";
    QTest::newRow("an object, not a list") << QByteArray(R"({"name": "HEADLESS-1", "focused": true})") << "none";
  }
  void swaysFocusedOutputIsTheOneItMarks() {
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    QCOMPARE(Describe(tilvero::SwayFocusedOutput(json)), expected);
  }

  // The same through sway's socket: the request as sway wants it, and a
  // sway that answers wrongly, not at all, or is not there.
  void swayIsAskedOnItsSocket_data() {
    QTest::addColumn<int>("way");
    QTest::addColumn<QString>("expected");
    QTest::newRow("answers") << int(FakeSway::Way::Answers) << "HEADLESS-2 at (1680, 0)";
    QTest::newRow("answers in another tongue") << int(FakeSway::Way::WrongMagic) << "none";
    QTest::newRow("never answers") << int(FakeSway::Way::Silent) << "none";
  }
  void swayIsAskedOnItsSocket() {
    QFETCH(int, way);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("sway-ipc.sock"));
    FakeSway sway(path, static_cast<FakeSway::Way>(way), kTwoOutputsSecondFocused);
    const auto found = tilvero::AskSwayForFocusedOutput(path.toLocal8Bit(), 300ms);
    QCOMPARE(Describe(found), expected);
    QVERIFY(sway.requestRight);
  }

  void aSwaySocketThatIsNotThereTellsNothing() {
    QTemporaryDir dir;
    QCOMPARE(Describe(tilvero::AskSwayForFocusedOutput(dir.filePath(QStringLiteral("gone")).toLocal8Bit(), 300ms)),
             QStringLiteral("none"));
    QCOMPARE(Describe(tilvero::AskSwayForFocusedOutput(QByteArray(200, 'x'), 300ms)), QStringLiteral("none"));
    QCOMPARE(Describe(tilvero::AskSwayForFocusedOutput(QByteArray(), 300ms)), QStringLiteral("none"));
  }
};

QTEST_GUILESS_MAIN(DesktopScreenTest)
#include "DesktopScreenTest.moc"
