#include "DesktopScreen.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QScreen>

#include "WaylandSession.h"
#if TILVERO_PORTAL_CAPTURE
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstring>

#include "BusCall.h"
#include "FileDescriptor.h"
#include "KWinOutputOrder.h"
#include "LocalSocket.h"
#endif

namespace tilvero {

namespace {

// How long the desktop may take to say which output it means: it answers
// in a millisecond; a desktop that does not gets the toolkit's choice.
[[maybe_unused]] constexpr std::chrono::milliseconds kPatience{1000};

}  // namespace

int MatchScreen(const QList<DesktopOutput>& screens, const DesktopOutput& wanted) {
  for (qsizetype i = 0; i < screens.size(); ++i) {
    if (!wanted.name.isEmpty() && screens[i].name == wanted.name) return static_cast<int>(i);
  }
  int found = -1;
  for (qsizetype i = 0; i < screens.size(); ++i) {
    if (screens[i].topLeft != wanted.topLeft) continue;
    if (found >= 0) return -1;  // two screens at one corner (mirrored): no telling which
    found = static_cast<int>(i);
  }
  return found;
}

#if TILVERO_PORTAL_CAPTURE

namespace {

// Mutter's logical monitors, a(iiduba(ssss)a{sv}): where each lies, its
// scale and turn, whether it is primary, and the monitors (connector,
// vendor, product, serial) that show it.
std::optional<DesktopOutput> PrimaryOfLogicalMonitors(const QDBusArgument& monitors) {
  std::optional<DesktopOutput> primary;
  monitors.beginArray();
  while (!monitors.atEnd()) {
    int x = 0, y = 0;
    double scale = 1.0;
    uint transform = 0;
    bool isPrimary = false;
    monitors.beginStructure();
    monitors >> x >> y >> scale >> transform >> isPrimary;
    QString connector;
    monitors.beginArray();
    while (!monitors.atEnd()) {
      QString name, vendor, product, serial;
      monitors.beginStructure();
      monitors >> name >> vendor >> product >> serial;
      monitors.endStructure();
      if (connector.isEmpty()) connector = name;
    }
    monitors.endArray();
    QVariantMap properties;
    monitors >> properties;
    monitors.endStructure();
    if (isPrimary && !primary) primary = DesktopOutput{connector, QPoint(x, y)};
  }
  monitors.endArray();
  return primary;
}

}  // namespace

std::optional<DesktopOutput> GnomePrimaryMonitor(const QDBusConnection& bus, const QDeadlineTimer& deadline) {
  const QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.gnome.Mutter.DisplayConfig"), QStringLiteral("/org/gnome/Mutter/DisplayConfig"),
      QStringLiteral("org.gnome.Mutter.DisplayConfig"), QStringLiteral("GetCurrentState"));
  const QDBusMessage reply = CallWithin(bus, call, deadline);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 3) return std::nullopt;
  const QVariant logical = reply.arguments().at(2);
  if (!logical.canConvert<QDBusArgument>()) return std::nullopt;
  const QDBusArgument monitors = logical.value<QDBusArgument>();
  if (monitors.currentSignature() != QLatin1String("a(iiduba(ssss)a{sv})")) return std::nullopt;
  return PrimaryOfLogicalMonitors(monitors);
}

std::optional<DesktopOutput> SwayFocusedOutput(const QByteArray& outputsJson) {
  const QJsonDocument document = QJsonDocument::fromJson(outputsJson);
  for (const QJsonValue output : document.array()) {
    const QJsonObject facts = output.toObject();
    if (!facts.value(QLatin1String("focused")).toBool()) continue;
    const QJsonObject rect = facts.value(QLatin1String("rect")).toObject();
    return DesktopOutput{facts.value(QLatin1String("name")).toString(),
                         QPoint(rect.value(QLatin1String("x")).toInt(), rect.value(QLatin1String("y")).toInt())};
  }
  return std::nullopt;
}

std::optional<DesktopOutput> AskSwayForFocusedOutput(const QByteArray& socketPath, std::chrono::milliseconds limit) {
  const FileDescriptor ipc(ConnectLocalSocket(socketPath));
  if (ipc.get() < 0) return std::nullopt;

  // sway's message: the magic, the payload's length and the message's
  // type, in the machine's own byte order; GET_OUTPUTS is 3 and has none.
  constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
  constexpr uint32_t kGetOutputs = 3;
  char header[sizeof kMagic + 2 * sizeof(uint32_t)] = {};
  std::memcpy(header, kMagic, sizeof kMagic);
  std::memcpy(header + sizeof kMagic + sizeof(uint32_t), &kGetOutputs, sizeof kGetOutputs);
  if (!SendAll(ipc.get(), QByteArray(header, sizeof header))) return std::nullopt;

  const QDeadlineTimer deadline(limit);
  uint32_t length = 0, type = 0;
  if (!ReadWithin(ipc.get(), header, sizeof header, deadline)) return std::nullopt;
  std::memcpy(&length, header + sizeof kMagic, sizeof length);
  std::memcpy(&type, header + sizeof kMagic + sizeof length, sizeof type);
  constexpr uint32_t kLargestReply = 1u << 20;  // a few kilobytes for every output there is
  if (std::memcmp(header, kMagic, sizeof kMagic) != 0 || type != kGetOutputs || length > kLargestReply) {
    return std::nullopt;
  }
  QByteArray reply(static_cast<qsizetype>(length), Qt::Uninitialized);
  if (!ReadWithin(ipc.get(), reply.data(), length, deadline)) return std::nullopt;
  return SwayFocusedOutput(reply);
}

#endif

QScreen* ScreenForThePuzzle() {
  QScreen* primary = QGuiApplication::primaryScreen();
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (screens.size() < 2 || !InWaylandSession()) return primary;
  std::optional<DesktopOutput> wanted;
#if TILVERO_PORTAL_CAPTURE
  // KWin's order is asked of any compositor that is not sway: only KWin
  // has one, and another says so at once, in its list of globals.
  if (const QByteArray sway = qgetenv("SWAYSOCK"); !sway.isEmpty()) {
    wanted = AskSwayForFocusedOutput(sway, kPatience);
  } else if (wanted = AskKWinForFirstOutput(WaylandSocketPath(), kPatience); !wanted) {
    wanted = GnomePrimaryMonitor(QDBusConnection::sessionBus(), QDeadlineTimer(kPatience));
  }
#endif
  if (!wanted) return primary;
  QList<DesktopOutput> known;
  for (const QScreen* screen : screens) known.append({screen->name(), screen->geometry().topLeft()});
  const int index = MatchScreen(known, *wanted);
  return index >= 0 ? screens[index] : primary;
}

}  // namespace tilvero
