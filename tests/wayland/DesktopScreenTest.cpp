// Which screen the puzzle covers where the desktop must be asked: GNOME's
// primary monitor from a Mutter of our own on a private session bus (run
// under dbus-run-session), sway's focused output from a sway socket of our
// own, KDE Plasma's first output from a Wayland compositor of our own, and
// how the desktop's answer finds the toolkit's screen.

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
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "DesktopScreen.h"
#include "KWinOutputOrder.h"

using namespace std::chrono_literals;
using tilvero::DesktopOutput;

// Puts fakes of Mutter, sway and KWin where the desktop would answer, and checks which output the
// queries read from the replies. The Mutter fake sits on a second connection to the session bus;
// the sway and KWin fakes each serve one connection on a Unix socket, on a thread of their own. A
// test sets up a fake, asks it with a time limit, turns the optional answer into text with
// Describe and compares that. The D-Bus types must be registered in initTestCase before a Mutter
// reply is built.
Q_DECLARE_METATYPE(DesktopOutput)
Q_DECLARE_METATYPE(std::optional<DesktopOutput>)

namespace {

// Mutter's display settings, as GetCurrentState sends them.
struct MonitorSpec {
  // Sent as (ssss). The connector is the part the tests expect back as the output's name.
  QString connector, vendor, product, serial;
};
struct MonitorMode {
  QString id;
  int width = 0, height = 0;
  // The fake sets only id, width and height of a mode; these defaults go out for the rest.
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
  // The field types settle the D-Bus signature: uint gives u, where an int would give i and change
  // the type of the whole structure.
  uint transform = 0;
  bool primary = false;
  QList<MonitorSpec> monitors;
  QVariantMap properties;
};

// Fields go out in the order they are streamed, and that order is the wire format: swapping two of
// them changes what the receiver reads, even where the types still agree. The operators live in
// the same namespace as the structs so that Qt's templates find them by argument lookup.
QDBusArgument& operator<<(QDBusArgument& out, const MonitorSpec& m) {
  out.beginStructure();
  out << m.connector << m.vendor << m.product << m.serial;
  out.endStructure();
  return out;
}
// The fake only writes these types, but qDBusRegisterMetaType takes both directions, so each type
// needs a reading operator too. It must mirror the writing one field by field.
const QDBusArgument& operator>>(const QDBusArgument& in, MonitorSpec& m) {
  in.beginStructure();
  in >> m.connector >> m.vendor >> m.product >> m.serial;
  in.endStructure();
  return in;
}
// Signature (siiddada{sv}): the list of scales and the property map are nested inside the
// structure, so Qt's own container operators write them between beginStructure and endStructure.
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
// The nested spec and modes go through the operators above, which gives
// ((ssss)a(siiddada{sv})a{sv}).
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
// Signature (iiduba(ssss)a{sv}). The monitors are given here by their specs alone; their modes
// travel in the other list of the reply.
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

// The macro specialises a Qt template and so has to stand outside the unnamed namespace, which is
// closed above and opened again below for that reason. It must also come before the first
// QVariant::fromValue or registration of these types.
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
    // With primary at -1 no index matches, so no monitor is marked. For count 3 and primary 2, the
    // marked one is DP-3 at x = 1920 * 2 = 3840.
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
    // False tells Qt D-Bus that the call was not handled, and the caller gets an error reply
    // instead of waiting.
    if (message.member() != QLatin1String("GetCurrentState")) return false;
    if (silent) {
      // The delayed flag keeps Qt from sending a reply of its own, and returning true claims the
      // call, so the caller is left with nothing but its time limit.
      message.setDelayedReply(true);  // and never answers
      return true;
    }
    QList<Monitor> monitors;
    for (const LogicalMonitor& m : logical) {
      // The physical monitors are derived from the logical ones, so that both lists in the reply
      // name the same connectors. Each gets a single mode, 1920 wide, which fits the 1920 step
      // between corners in SideBySide.
      for (const MonitorSpec& spec : m.monitors) {
        MonitorMode mode;
        mode.id = QStringLiteral("1920x1080@60");
        mode.width = 1920;
        mode.height = 1080;
        monitors.append(Monitor{spec, {mode}, {}});
      }
    }
    QDBusMessage reply = message.createReply();
    // The four arguments must come in this order: a serial number, the physical monitors, the
    // logical monitors and the properties. The two lists are wrapped in variants only to hand
    // custom types to QDBusMessage; they are marshalled as plain arrays.
    reply << uint(1) << QVariant::fromValue(monitors) << QVariant::fromValue(logical) << QVariantMap();
    return connection.send(reply);
  }
};

// A socket at `path` that takes one connection; -1 where it cannot be made.
int ListenOn(const QString& path) {
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Zeroed first, so that the path copied in below is followed by a null byte.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray name = path.toLocal8Bit();
  std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
  // Once listen has succeeded the kernel queues a connection even before accept is called, so an
  // asker need not wait for the server thread to get that far.
  if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 1) != 0) {
    ::close(listener);
    return -1;
  }
  return listener;
}

// A sway of our own on a socket in a folder of the test's: it takes one
// connection, checks the GET_OUTPUTS request and answers as the test says.
class FakeSway {
 public:
  enum class Way { Answers, Silent, WrongMagic };

  // On a failed listen no thread is started, and the destructor copes with that through joinable.
  // The thread takes way and json by value, since the arguments may be gone while it still runs.
  FakeSway(const QString& path, Way way, QByteArray json) {
    listener_ = ListenOn(path);
    if (listener_ < 0) return;
    server_ = std::thread([this, way, json] {
      const int peer = ::accept(listener_, nullptr, nullptr);
      if (peer < 0) return;
      // The request is 14 bytes: the magic of 6, then length and type of 4 each in the machine's
      // byte order. Length and type are copied out with memcpy because offsets 6 and 10 are not
      // aligned for a uint32_t.
      char request[14] = {};
      uint32_t length = 0, type = 0;
      // A stream socket may hand over the request in pieces; MSG_WAITALL holds out for all 14
      // bytes. The verdict is stored before the reply goes out, so an asker that has its answer
      // finds requestRight already set.
      if (::recv(peer, request, sizeof request, MSG_WAITALL) == sizeof request) {
        std::memcpy(&length, request + 6, 4);
        std::memcpy(&type, request + 10, 4);
        requestRight = std::memcmp(request, "i3-ipc", 6) == 0 && length == 0 && type == 3;
      }
      if (way != Way::Silent) {
        // Both magics are 6 bytes long, so in the WrongMagic case the reply has its usual layout
        // and differs in one letter only. The reply's type repeats the type of the request.
        QByteArray reply(way == Way::WrongMagic ? "i3-ipX" : "i3-ipc");
        const uint32_t size = static_cast<uint32_t>(json.size());
        reply.append(reinterpret_cast<const char*>(&size), 4).append(reinterpret_cast<const char*>(&type), 4);
        reply.append(json);
        (void)::send(peer, reply.constData(), static_cast<size_t>(reply.size()), MSG_NOSIGNAL);
      } else {
        // Blocks until the asker closes its end. Closing here at once would show the asker an end
        // of stream, which is a different case from silence.
        char end = 0;
        (void)::recv(peer, &end, 1, 0);  // until the asker gives up
      }
      ::close(peer);
    });
  }
  // The shutdown wakes a thread still waiting in accept when nobody has connected; without it the
  // join would hang. The listener is closed only after the join, so its number cannot be reused
  // while the thread may still use it.
  ~FakeSway() {
    ::shutdown(listener_, SHUT_RDWR);
    if (server_.joinable()) server_.join();
    ::close(listener_);
  }
  // The thread holds a pointer to this object, so it can be neither copied nor moved.
  FakeSway(const FakeSway&) = delete;
  FakeSway& operator=(const FakeSway&) = delete;

  std::atomic<bool> requestRight{false};

 private:
  int listener_ = -1;
  std::thread server_;
};

// A Wayland compositor of our own, as KWin answers the question: on a
// socket in a folder of the test's, it takes one connection and speaks the
// protocol's few messages the asker sends (the registry, binds, syncs),
// telling the outputs and the order the test gives.
class FakeKWin {
 public:
  enum class Way { Answers, NoOrder, OutputsWithoutNames, Silent };
  struct Output {
    QByteArray name;
    int x = 0, y = 0;
  };

  // The thread starts in the constructor's body, after every member has been initialised,
  // including the mutex and the list declared after server_. Starting it from the initialiser list
  // would let Serve use them too early.
  FakeKWin(const QString& path, Way way, QList<Output> outputs, QList<QByteArray> order)
      : way_(way), outputs_(std::move(outputs)), order_(std::move(order)) {
    listener_ = ListenOn(path);
    if (listener_ < 0) return;
    server_ = std::thread([this] { Serve(); });
  }
  // The thread can be blocked in two places: in accept, woken by the listener's shutdown, or in
  // recv on the asker's connection, woken by the peer's. Both must come before the join.
  ~FakeKWin() {
    ::shutdown(listener_, SHUT_RDWR);
    if (const int peer = peer_.load(); peer >= 0) ::shutdown(peer, SHUT_RDWR);
    if (server_.joinable()) server_.join();
    ::close(listener_);
  }
  FakeKWin(const FakeKWin&) = delete;
  FakeKWin& operator=(const FakeKWin&) = delete;

  // What the asker bound, "interface vN" each, in its order.
  QStringList Bound() const {
    // The list is filled on the server thread and read on the test's, so a copy is returned under
    // the lock.
    std::lock_guard lock(mutex_);
    return bound_;
  }

 private:
  // The globals' names: the order's after the outputs'.
  static constexpr uint32_t kFirstOutputGlobal = 10;

  static QByteArray Argument(uint32_t value) { return QByteArray(reinterpret_cast<const char*>(&value), 4); }
  // Same bits as the unsigned word, so a negative corner would go out in two's complement.
  static QByteArray Argument(int32_t value) { return Argument(static_cast<uint32_t>(value)); }
  static QByteArray Argument(const QByteArray& text) {
    // A Wayland string is its length with the null byte counted, the text, the null byte, and
    // padding to a multiple of 4. For wl_output the length is 10, and 4 + 9 + 1 = 14 bytes are
    // padded to 16.
    QByteArray bytes = Argument(static_cast<uint32_t>(text.size() + 1)) + text + '\0';
    while (bytes.size() % 4 != 0) bytes.append('\0');
    return bytes;
  }
  void Send(uint32_t object, uint16_t opcode, const QByteArray& arguments) {
    // The upper half holds the size of the whole message, its 8 header bytes included, and the
    // lower half the opcode. An event with one word of arguments and opcode 0 gives 12 << 16, or
    // 0x000C0000.
    const uint32_t sizeAndOpcode = static_cast<uint32_t>(8 + arguments.size()) << 16 | opcode;
    const QByteArray bytes = Argument(object) + Argument(sizeAndOpcode) + arguments;
    (void)::send(peer_, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL);
  }

  void Serve() {
    peer_ = ::accept(listener_, nullptr, nullptr);
    if (peer_ < 0) return;
    const int peer = peer_;
    uint32_t header[2];
    while (::recv(peer, header, sizeof header, MSG_WAITALL) == sizeof header) {
      // The header's size counts the header itself, so 8 comes off. The arguments must be read to
      // their end even when nothing is answered, or the next header would be taken from the middle
      // of this message.
      QByteArray arguments((header[1] >> 16) - 8, '\0');
      if (!arguments.isEmpty() &&
          ::recv(peer, arguments.data(), static_cast<size_t>(arguments.size()), MSG_WAITALL) != arguments.size()) {
        break;
      }
      // A silent compositor goes on reading, so the asker sees an open connection and no events.
      // The loop ends when the asker hangs up or the destructor shuts the connection down.
      if (way_ != Way::Silent) Answer(header[0], static_cast<uint16_t>(header[1] & 0xFFFF), arguments);
    }
    // Cleared before the close, so that peer_ does not keep the number of a closed descriptor for
    // the destructor to shut down.
    peer_ = -1;
    ::close(peer);
  }

  // wl_output has its name event only from version 4, so announcing version 3 makes outputs that
  // cannot tell their names.
  uint32_t OutputVersion() const { return way_ == Way::OutputsWithoutNames ? 3 : 4; }

  void Answer(uint32_t object, uint16_t opcode, const QByteArray& arguments) {
    // Reads the i-th 32-bit word of the arguments without a bounds check; each branch asks only
    // for words its request carries.
    auto word = [&arguments](int i) {
      uint32_t value = 0;
      std::memcpy(&value, arguments.constData() + 4 * i, 4);
      return value;
    };
    // Object 1 is the wl_display on every Wayland connection. The ids of the other objects are
    // chosen by the asker, so the registry's is kept here to recognise the binds that follow.
    if (object == 1 && opcode == 1) {  // wl_display.get_registry
      registry_ = word(0);
      // Outputs are announced first, as globals 10, 11 and so on, then the compositor as 1 and the
      // order as 2. A global's name is just a number for bind to repeat; the order of announcement
      // does not follow it.
      for (int i = 0; i < outputs_.size(); ++i) {
        Send(registry_, 0, Argument(kFirstOutputGlobal + i) + Argument("wl_output") + Argument(OutputVersion()));
      }
      Send(registry_, 0, Argument(uint32_t{1}) + Argument("wl_compositor") + Argument(uint32_t{5}));
      if (way_ != Way::NoOrder) {
        Send(registry_, 0, Argument(uint32_t{2}) + Argument("kde_output_order_v1") + Argument(uint32_t{1}));
      }
    } else if (object == 1 && opcode == 0) {  // wl_display.sync: done, at once
      // Requests are answered one after another on this thread, so by the time this done event
      // goes out, the events for all earlier requests have been sent. That is what the asker may
      // rely on when it syncs.
      Send(word(0), 0, Argument(uint32_t{7}));
    } else if (object == registry_ && opcode == 0) {  // wl_registry.bind(name, interface, version, id)
      const uint32_t global = word(0);
      const uint32_t length = word(1);
      const QByteArray interface(arguments.constData() + 8, static_cast<qsizetype>(length - 1));
      // The version and the new id lie behind the padded string, so their place depends on its
      // length. For wl_output the length is 10, which takes (10 + 3) / 4 = 3 words, and the
      // version is word 2 + 3 = 5, the id word 6.
      const int after = 2 + static_cast<int>((length + 3) / 4);
      const uint32_t version = word(after), id = word(after + 1);
      {
        std::lock_guard lock(mutex_);
        bound_.append(QStringLiteral("%1 v%2").arg(QString::fromLatin1(interface)).arg(version));
      }
      if (interface == "kde_output_order_v1") {
        // One event per output name, first output first, then opcode 1 to end the list. With an
        // empty order only that end is sent.
        for (const QByteArray& name : order_) Send(id, 0, Argument(name));
        Send(id, 1, {});
      } else if (interface == "wl_output" && global >= kFirstOutputGlobal) {
        // The bound global's number leads back to the output: 11 - 10 = 1 is the second in the
        // list.
        const Output& output = outputs_[static_cast<int>(global - kFirstOutputGlobal)];
        Send(id, 0,
             Argument(output.x) + Argument(output.y) + Argument(uint32_t{600}) + Argument(uint32_t{340}) +
                 Argument(uint32_t{0}) + Argument("KWin") + Argument("Virtual") + Argument(uint32_t{0}));
        Send(id, 1,
             Argument(uint32_t{3}) + Argument(uint32_t{1920}) + Argument(uint32_t{1080}) + Argument(uint32_t{60000}));
        // Sent by the version the asker bound, not the one announced, and before the done event
        // below, which closes the output's set of properties.
        if (version >= 4) Send(id, 4, Argument(output.name));
        Send(id, 2, {});
      }
    }
  }

  // These three are set before the thread starts and never change, so both threads read them
  // without the lock. registry_ is used by the server thread alone.
  const Way way_;
  const QList<Output> outputs_;
  const QList<QByteArray> order_;
  uint32_t registry_ = 0;
  int listener_ = -1;
  std::atomic<int> peer_{-1};  // the asker's connection, while it is served
  std::thread server_;
  mutable std::mutex mutex_;
  QStringList bound_;
};

// What `swaymsg -t get_outputs` shows of two outputs, the second focused.
const QByteArray kTwoOutputsSecondFocused = R"([
  {"id": 3, "name": "HEADLESS-1", "active": true, "focused": false,
   "rect": {"x": 0, "y": 0, "width": 1680, "height": 840}, "scale": 1.0},
  {"id": 4, "name": "HEADLESS-2", "active": true, "focused": true,
   "rect": {"x": 1680, "y": 0, "width": 4720, "height": 2160}, "scale": 2.0}
])";

// Text instead of the optional itself, so that a failed comparison prints both outputs in readable
// form and "none" can stand in a data row.
QString Describe(const std::optional<DesktopOutput>& output) {
  if (!output) return QStringLiteral("none");
  return QStringLiteral("%1 at (%2, %3)").arg(output->name).arg(output->topLeft.x()).arg(output->topLeft.y());
}

}  // namespace

class DesktopScreenTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Without registration a type has no D-Bus signature, and the variants in the fake's reply
    // could not be marshalled. The lists are registered as types of their own because the reply
    // carries them at its top level.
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
    // Name and corner point to different screens here, and the name must win.
    QTest::newRow("the name before the corner") << wayland << DesktopOutput{"DP-1", {1920, 0}} << 0;
    QTest::newRow("by corner on Xwayland") << xwayland << DesktopOutput{"DP-2", {1920, 0}} << 1;
    QTest::newRow("neither") << xwayland << DesktopOutput{"DP-3", {3840, 0}} << -1;
    // No name matches and the corner fits both screens, so it cannot decide between them: -1
    // rather than the first hit.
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
    // A named connection of its own makes the fake a separate peer on the bus, so the question
    // travels over the bus as it would to another process.
    QDBusConnection mutterBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("mutter"));
    FakeMutter mutter;
    mutter.logical = SideBySide(count, primary);
    // The object goes up before the service name, so that whoever sees the name can already reach
    // the object.
    QVERIFY(mutterBus.registerVirtualObject(kMutterPath, &mutter));
    QVERIFY(mutterBus.registerService(kMutterService));
    const auto found = tilvero::GnomePrimaryMonitor(QDBusConnection::sessionBus(), QDeadlineTimer(30s));
    // Taken down before the comparison, because QCOMPARE leaves the function on failure. A name
    // left on the bus would spoil the next row and the test below, which needs a bus without
    // Mutter.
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
    // Read before the clean-up, so that only the question itself is timed. The lower bound of 250
    // ms, with 50 ms of slack under the limit, tells a real wait from a call refused at once,
    // which would also yield "none".
    const qint64 elapsed = waited.elapsed();
    mutterBus.unregisterService(kMutterService);
    mutterBus.unregisterObject(kMutterPath);
    QCOMPARE(Describe(found), QStringLiteral("none"));
    QVERIFY2(elapsed >= 250, qPrintable(QStringLiteral("gave up after %1 ms").arg(elapsed)));
  }

  void swaysFocusedOutputIsTheOneItMarks_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");
    // The focused output is neither the first in the list nor at the origin, so an answer that
    // falls back on either would show.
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
    // The way travels as an int because the nested enum is not declared as a metatype; the test
    // casts it back.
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
    // Holds for every row: the request must be right whatever sway makes of it.
    QVERIFY(sway.requestRight);
  }

  void aSwaySocketThatIsNotThereTellsNothing() {
    QTemporaryDir dir;
    QCOMPARE(Describe(tilvero::AskSwayForFocusedOutput(dir.filePath(QStringLiteral("gone")).toLocal8Bit(), 300ms)),
             QStringLiteral("none"));
    // 200 bytes do not fit into the path field of a Unix socket address, 108 bytes on Linux, so no
    // such socket can be addressed.
    QCOMPARE(Describe(tilvero::AskSwayForFocusedOutput(QByteArray(200, 'x'), 300ms)), QStringLiteral("none"));
    QCOMPARE(Describe(tilvero::AskSwayForFocusedOutput(QByteArray(), 300ms)), QStringLiteral("none"));
  }

  // KWin's order through its Wayland socket: its first output wherever it
  // lies, and a compositor without the order, with outputs that say no
  // name, that names no output it has, or that never answers.
  void plasmasFirstOutputIsTheFirstInKWinsOrder_data() {
    QTest::addColumn<int>("way");
    QTest::addColumn<QList<QByteArray>>("order");
    QTest::addColumn<QString>("expected");
    using Way = FakeKWin::Way;
    const QList<QByteArray> secondFirst{"Virtual-1", "Virtual-0"};
    // The order is the reverse of the announcement and the corner is not the origin, so taking the
    // first announced output would fail here.
    QTest::newRow("the second put first") << int(Way::Answers) << secondFirst << "Virtual-1 at (1920, 0)";
    QTest::newRow("the first put first") << int(Way::Answers) << QList<QByteArray>{"Virtual-0", "Virtual-1"}
                                         << "Virtual-0 at (0, 0)";
    QTest::newRow("an output not there") << int(Way::Answers) << QList<QByteArray>{"DP-9"} << "none";
    QTest::newRow("an empty order") << int(Way::Answers) << QList<QByteArray>{} << "none";
    QTest::newRow("no order") << int(Way::NoOrder) << secondFirst << "none";
    QTest::newRow("outputs without names") << int(Way::OutputsWithoutNames) << secondFirst << "none";
    QTest::newRow("never answers") << int(Way::Silent) << secondFirst << "none";
  }
  void plasmasFirstOutputIsTheFirstInKWinsOrder() {
    QFETCH(int, way);
    QFETCH(QList<QByteArray>, order);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("wayland-kwin"));
    const auto kind = static_cast<FakeKWin::Way>(way);
    FakeKWin kwin(path, kind, {{"Virtual-0", 0, 0}, {"Virtual-1", 1920, 0}}, order);
    const auto found = tilvero::AskKWinForFirstOutput(path.toLocal8Bit(), 300ms);
    QCOMPARE(Describe(found), expected);
    if (kind == FakeKWin::Way::Answers) {
      // The order is bound first although it is announced last, so the asker must have seen the
      // whole registry before it binds. The compositor global must stay unbound, and the outputs
      // need version 4 for their names.
      QCOMPARE(kwin.Bound(), QStringList({"kde_output_order_v1 v1", "wl_output v4", "wl_output v4"}));
    }
  }

  void noWaylandSocketTellsNothing() {
    QTemporaryDir dir;
    QCOMPARE(Describe(tilvero::AskKWinForFirstOutput(dir.filePath(QStringLiteral("gone")).toLocal8Bit(), 300ms)),
             QStringLiteral("none"));
    // An empty path is what WaylandSocketPath returns where the session names no socket.
    QCOMPARE(Describe(tilvero::AskKWinForFirstOutput(QByteArray(), 300ms)), QStringLiteral("none"));
  }

  // $WAYLAND_DISPLAY names a socket in the runtime folder, or a path.
  void theWaylandSocketIsWhereTheSessionSays_data() {
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("runtime");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("a name") << QByteArray("wayland-0") << QByteArray("/run/user/1000")
                            << QByteArray("/run/user/1000/wayland-0");
    QTest::newRow("a path") << QByteArray("/tmp/kwin/wayland-1") << QByteArray("/run/user/1000")
                            << QByteArray("/tmp/kwin/wayland-1");
    QTest::newRow("no display") << QByteArray() << QByteArray("/run/user/1000") << QByteArray();
    // A bare name means nothing without the folder, so the result is empty, not a relative path.
    QTest::newRow("no runtime folder") << QByteArray("wayland-0") << QByteArray() << QByteArray();
  }
  void theWaylandSocketIsWhereTheSessionSays() {
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, runtime);
    QFETCH(QByteArray, path);
    // The environment belongs to the whole process, so the old values are kept and put back for
    // the tests that follow.
    const QByteArray oldDisplay = qgetenv("WAYLAND_DISPLAY"), oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    auto set = [](const char* name, const QByteArray& value) {
      // qgetenv gives an empty array for an unset variable, so empty is taken to mean unset. A
      // variable that was set but empty before the test comes back unset.
      if (value.isEmpty()) {
        qunsetenv(name);
      } else {
        qputenv(name, value);
      }
    };
    set("WAYLAND_DISPLAY", display);
    set("XDG_RUNTIME_DIR", runtime);
    // The result is kept and compared only after the environment is restored, since a failing
    // QCOMPARE returns at once and would leave the test's values behind.
    const QByteArray found = tilvero::WaylandSocketPath();
    set("WAYLAND_DISPLAY", oldDisplay);
    set("XDG_RUNTIME_DIR", oldRuntime);
    QCOMPARE(found, path);
  }
};

// Runs with a QCoreApplication only: the test needs no display of its own, and the screens are
// plain DesktopOutput values.
QTEST_GUILESS_MAIN(DesktopScreenTest)
#include "DesktopScreenTest.moc"
