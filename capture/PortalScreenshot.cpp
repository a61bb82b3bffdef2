#include "PortalScreenshot.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <utility>

#include "BusCall.h"
#include "PortalAppId.h"
#include "PortalFile.h"
#include "ScreenshotNotice.h"
#include "ScreenshotPng.h"
#include "StartupTrace.h"

namespace tilvero {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kBackendPrefix = QStringLiteral("org.freedesktop.impl.portal.desktop.");
const QString kPermissionStore = QStringLiteral("org.freedesktop.impl.portal.PermissionStore");
const QString kPermissionStorePath = QStringLiteral("/org/freedesktop/impl/portal/PermissionStore");

// After the user has answered the portal's question, the question's dialog
// fades out (GNOME Shell takes a tenth of a second): the second picture is
// taken once it is surely gone.
constexpr std::chrono::milliseconds kDialogFade{300};
// Our notice's window closes with an animation too (GNOME Shell: 150 ms).
constexpr std::chrono::milliseconds kNoticeGone{500};
// How long our notice may wait for the focus before we ask all the same.
constexpr std::chrono::milliseconds kFocusWait{2000};
// The first GNOME Shell that shows its question only to the focused app.
constexpr int kShellAskingFocusedOnly = 46;

// Requests we stopped waiting for whose answer may still come.
std::atomic<int> lateAnswersDue{0};

// The portal's own name for a request: its object path holds the caller's
// unique bus name without the ':' and with '.' as '_', and our token.
QString ExpectedRequestPath(const QString& uniqueName, const QString& token) {
  QString sender = uniqueName;
  if (sender.startsWith(QLatin1Char(':'))) sender.remove(0, 1);
  sender.replace(QLatin1Char('.'), QLatin1Char('_'));
  return kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

// One screenshot request in flight: it listens for the portal's answer on
// the request's object path. A request given up on is not closed (a closed
// request is dropped by the portal, which then never names the file its
// backend may have written): it waits on for the answer, only to remove
// the file that answer names.
class ScreenshotRequest : public QObject {
  Q_OBJECT

 public:
  explicit ScreenshotRequest(const QDBusConnection& bus) : bus_(bus) {}
  ~ScreenshotRequest() override {
    StopListening();
    if (abandoned_ && !answered_) --lateAnswersDue;
  }

  bool Listen(const QString& path) {
    if (answered_ || paths_.contains(path)) return true;
    if (!bus_.connect(kPortalService, path, kRequestInterface, QStringLiteral("Response"), this,
                      SLOT(Response(uint, QVariantMap)))) {
      return false;
    }
    paths_.append(path);
    return true;
  }

  // The call's reply: the request's handle, or an error.
  void Replied(const QDBusPendingReply<QDBusObjectPath>& handle) {
    if (handle.isError()) {
      // A call that timed out may still have been taken: its answer is
      // listened for all the same. Any other error means no answer comes.
      const QDBusError::ErrorType error = handle.error().type();
      if (error != QDBusError::NoReply && error != QDBusError::Timeout) Fail();
      return;
    }
    // A portal of old may answer on a path of its own choosing.
    if (!Listen(handle.value().path())) {
      Fail();
      return;
    }
    if (!answered_) emit Taken();
  }

  // We wait no longer. Should the answer come all the same, the file it
  // names is removed unread.
  void Abandon() {
    if (answered_ || abandoned_) return;
    abandoned_ = true;
    ++lateAnswersDue;
    // It outlives the thread that asked, which may be one that ends now.
    QObject* application = QCoreApplication::instance();
    if (application != nullptr && thread() != application->thread()) moveToThread(application->thread());
    setParent(application);
  }

  bool Answered() const { return answered_; }
  bool Succeeded() const { return answered_ && !failed_ && code_ == 0; }
  bool Cancelled() const { return answered_ && !failed_ && code_ == 1; }
  QString Uri() const { return results_.value(QStringLiteral("uri")).toString(); }

 signals:
  // The portal has taken the request: it is at work on the picture.
  void Taken();
  void Done();

 public slots:
  void Response(uint code, const QVariantMap& results) {
    if (answered_) return;
    code_ = code;
    results_ = results;
    // Mid-game: the picture is not wanted any more, only gone.
    if (abandoned_ && code == 0) RemovePortalImageFile(Uri());
    Settle();
  }

 private:
  // No answer is to come any more, or it has come.
  void Fail() {
    if (answered_) return;
    failed_ = true;
    Settle();
  }

  void Settle() {
    answered_ = true;
    StopListening();
    if (abandoned_) {
      --lateAnswersDue;
      deleteLater();
    } else {
      emit Done();
    }
  }

  void StopListening() {
    for (const QString& path : std::as_const(paths_)) {
      bus_.disconnect(kPortalService, path, kRequestInterface, QStringLiteral("Response"), this,
                      SLOT(Response(uint, QVariantMap)));
    }
    paths_.clear();
  }

  QDBusConnection bus_;
  QStringList paths_;
  bool answered_ = false;
  bool failed_ = false;
  bool abandoned_ = false;
  uint code_ = 0;
  QVariantMap results_;
};

// What the permission store says about screenshots; Unknown when it does
// not answer by `deadline`.
ScreenshotPermission LookUpScreenshotPermission(const QDBusConnection& bus, const QString& appId,
                                                const QDeadlineTimer& deadline) {
  QDBusMessage lookup = QDBusMessage::createMethodCall(kPermissionStore, kPermissionStorePath, kPermissionStore,
                                                       QStringLiteral("Lookup"));
  lookup << QStringLiteral("screenshot") << QStringLiteral("screenshot");
  const QDBusMessage answer = CallWithin(bus, lookup, deadline);
  if (answer.type() == QDBusMessage::ErrorMessage) {
    // No such table or entry: nothing was ever stored.
    return answer.errorName() == QLatin1String("org.freedesktop.portal.Error.NotFound")
               ? ScreenshotPermission::NotStored
               : ScreenshotPermission::Unknown;
  }
  if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty() ||
      !answer.arguments().constFirst().canConvert<QDBusArgument>()) {
    return ScreenshotPermission::Unknown;
  }
  const auto argument = answer.arguments().constFirst().value<QDBusArgument>();
  if (argument.currentSignature() != QLatin1String("a{sas}")) return ScreenshotPermission::Unknown;
  return PermissionFromEntries(qdbus_cast<QMap<QString, QStringList>>(argument), appId);
}

// Tells a portal that has a registry (xdg-desktop-portal 1.19 and later)
// our app id, so that a start from a terminal and one from the app grid
// share one stored answer. It must come before any other portal call on
// the connection. False where there is no registry or it refuses.
bool RegisterAppId(const QDBusConnection& bus, const QString& appId, const QDeadlineTimer& deadline) {
  if (appId.isEmpty()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(
      kPortalService, kPortalPath, QStringLiteral("org.freedesktop.host.portal.Registry"), QStringLiteral("Register"));
  call << appId << QVariantMap();
  return CallWithin(bus, call, deadline).type() == QDBusMessage::ReplyMessage;
}

// Whether the desktop is a GNOME Shell that asks its question only when a
// window of the asking app has the focus.
bool ShellAsksOnlyTheFocusedApp(const QDBusConnection& bus, const QDeadlineTimer& deadline) {
  QDBusMessage get =
      QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
                                     QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << QStringLiteral("org.gnome.Shell") << QStringLiteral("ShellVersion");
  get.setAutoStartService(false);
  const QDBusMessage answer = CallWithin(bus, get, deadline);
  if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) return false;
  const QString version = answer.arguments().constFirst().value<QDBusVariant>().variant().toString();
  return version.section(QLatin1Char('.'), 0, 0).toInt() >= kShellAskingFocusedOnly;
}

// Where no answer is stored, or the store did not say, the portal may ask
// the user before it answers.
bool UserMayBeAsked(ScreenshotPermission permission) {
  return permission == ScreenshotPermission::NotStored || permission == ScreenshotPermission::Unknown;
}

// One screenshot request: whether the portal answered with a picture, and
// the file it names, or cancelled it.
struct PortalAnswer {
  bool succeeded = false;
  bool cancelled = false;
  QString uri;
};

// Waits for the answer until `deadline`, or, once the portal has taken the
// request, up to `taken` after the request if that is later.
PortalAnswer RequestScreenshot(QDBusConnection& bus, const QDeadlineTimer& deadline, std::chrono::milliseconds taken) {
  // The answer may come before the call's reply does, so we listen on the
  // request's path before calling.
  const QString token =
      QStringLiteral("tilvero_%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
  auto* request = new ScreenshotRequest(bus);
  if (!request->Listen(ExpectedRequestPath(bus.baseService(), token))) {
    delete request;
    return {};
  }

  QDBusMessage call =
      QDBusMessage::createMethodCall(kPortalService, kPortalPath, kScreenshotInterface, QStringLiteral("Screenshot"));
  call << QString() << QVariantMap{{QStringLiteral("handle_token"), token}, {QStringLiteral("interactive"), false}};
  QElapsedTimer sinceRequest;
  sinceRequest.start();
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, RemainingMilliseconds(deadline)), request);
  MarkStartup(StartupMark::ScreenRequested);
  // While the desktop takes the picture.
  PrepareScreenshotMemory();
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, request, [request](QDBusPendingCallWatcher* reply) {
    request->Replied(*reply);
    reply->deleteLater();
  });

  // Only the portal's answer and the time limit are handled meanwhile.
  QEventLoop loop;
  QTimer limitTimer;
  limitTimer.setSingleShot(true);
  QObject::connect(&limitTimer, &QTimer::timeout, &loop, &QEventLoop::quit);
  QObject::connect(request, &ScreenshotRequest::Done, &loop, &QEventLoop::quit);
  QObject::connect(request, &ScreenshotRequest::Taken, &loop, [&limitTimer, &sinceRequest, taken] {
    const qint64 longer = taken.count() - sinceRequest.elapsed();
    if (longer > limitTimer.remainingTime()) limitTimer.start(static_cast<int>(longer));
  });
  limitTimer.start(RemainingMilliseconds(deadline));
  if (!request->Answered()) loop.exec(QEventLoop::ExcludeUserInputEvents);

  if (!request->Answered()) {
    request->Abandon();
    return {};
  }
  MarkStartup(StartupMark::ScreenAnswered);
  PortalAnswer answer{request->Succeeded(), request->Cancelled(), request->Uri()};
  delete request;
  return answer;
}

// The backend named after the first desktop of `currentDesktops`
// ($XDG_CURRENT_DESKTOP, names separated by ':') that has one running
// (`owned`) or installed (`activatable`); empty where no desktop has one.
QString DesktopsOwnBackend(const QStringList& owned, const QStringList& activatable, const QString& currentDesktops) {
  for (const QString& desktop : currentDesktops.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    const QString backend = kBackendPrefix + desktop.toLower();
    if (owned.contains(backend) || activatable.contains(backend)) return backend;
  }
  return {};
}

}  // namespace

ScreenshotPermission PermissionFromEntries(const QMap<QString, QStringList>& entries, const QString& appId) {
  const auto ours = entries.constFind(appId);
  if (ours == entries.constEnd() || ours->isEmpty()) return ScreenshotPermission::NotStored;
  if (ours->constFirst() == QLatin1String("yes")) return ScreenshotPermission::Granted;
  if (ours->constFirst() == QLatin1String("no")) return ScreenshotPermission::Denied;
  return ScreenshotPermission::NotStored;
}

bool PortalBackendAsksNobody(const QStringList& owned, const QStringList& activatable, const QString& currentDesktops) {
  const QString wlr = kBackendPrefix + QStringLiteral("wlr");
  return DesktopsOwnBackend(owned, activatable, currentDesktops).isEmpty() &&
         (owned.contains(wlr) || activatable.contains(wlr));
}

bool PortalBackendUp(const QStringList& owned, const QStringList& activatable, const QString& currentDesktops) {
  const QString backend = DesktopsOwnBackend(owned, activatable, currentDesktops);
  if (!backend.isEmpty()) return owned.contains(backend);
  return std::any_of(owned.cbegin(), owned.cend(), [](const QString& name) { return name.startsWith(kBackendPrefix); });
}

std::chrono::milliseconds PortalLimit(const PortalPatience& patience, bool portalUp, bool backendUp,
                                      ScreenshotPermission permission) {
  std::chrono::milliseconds limit = patience.answer;
  if (!portalUp || !backendUp) limit = std::max(limit, patience.starting);
  if (UserMayBeAsked(permission)) limit = std::max(limit, patience.user);
  return limit;
}

QImage TakePortalScreenshot(const PortalPatience& patience, bool* needsUser) {
  QElapsedTimer clock;
  clock.start();
  // A connection of our own: the portal ties an app id to the connection
  // at its first call, and the toolkit may have called it on the shared
  // one already.
  const QString connection = QStringLiteral("tilvero-portal");
  QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection);
  if (!bus.isConnected()) return {};

  // Start the portal if the session has not yet: a session without one
  // fails here at once, and the answer we wait for then comes from a known
  // owner of the portal's name.
  const QDeadlineTimer starting(patience.starting);
  const bool portalUp = NameHasOwner(bus, kPortalService, starting);
  if (!portalUp && AskBus(bus, QStringLiteral("StartServiceByName"), {kPortalService, 0u}, starting).isEmpty()) {
    return {};
  }
  const QString desktopFile = QGuiApplication::desktopFileName();
  const QString appId = RegisterAppId(bus, desktopFile, starting) ? desktopFile : PortalAppIdOfThisProcess();
  const QStringList owned = AskBus(bus, QStringLiteral("ListNames"), {}, starting).value(0).toStringList();
  const QStringList activatable =
      AskBus(bus, QStringLiteral("ListActivatableNames"), {}, starting).value(0).toStringList();
  const QString desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
  const bool backendUp = PortalBackendUp(owned, activatable, desktops);
  // The store may have to start too.
  const ScreenshotPermission before = LookUpScreenshotPermission(bus, appId, starting);
  if (needsUser != nullptr) {
    *needsUser = UserMayBeAsked(before);
    if (*needsUser) {
      // The request that asks comes on a connection of its own, which the
      // portal knows by the app id it registers first.
      bus = QDBusConnection(QString());
      QDBusConnection::disconnectFromBus(connection);
      return {};
    }
  }

  // The shell would refuse its question to a window-less program, or never
  // show it: our notice comes first, and has the focus when the question does.
  std::unique_ptr<ScreenshotNotice> notice;
  if (UserMayBeAsked(before) && !appId.isEmpty() && qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
      ShellAsksOnlyTheFocusedApp(bus, QDeadlineTimer(patience.answer))) {
    notice = std::make_unique<ScreenshotNotice>();
    notice->ShowAndWaitForFocus(kFocusWait);
  }

  const std::chrono::milliseconds limit = PortalLimit(patience, portalUp, backendUp, before);
  PortalAnswer first =
      RequestScreenshot(bus, QDeadlineTimer(std::max<qint64>(limit.count() - clock.elapsed(), 1)), patience.taken);
  // A cancel that nobody asked for (KDE's portal gives one now and then
  // with the permission stored): a second request gives the picture.
  if (first.cancelled && !notice &&
      (before == ScreenshotPermission::Granted || PortalBackendAsksNobody(owned, activatable, desktops))) {
    first = RequestScreenshot(bus, QDeadlineTimer(patience.answer), patience.taken);
  }
  notice.reset();
  if (!first.succeeded) return {};

  // The user was asked, and allowed it: the picture may show the question
  // still fading out, and our notice. Asked again, the portal answers at
  // once and silently.
  if (UserMayBeAsked(before) &&
      LookUpScreenshotPermission(bus, appId, QDeadlineTimer(patience.answer)) == ScreenshotPermission::Granted) {
    RemovePortalImageFile(first.uri);
    PauseWithoutInput(std::max(kDialogFade, kNoticeGone));
    const PortalAnswer second = RequestScreenshot(bus, QDeadlineTimer(patience.answer), patience.taken);
    return second.succeeded ? TakePortalImageFile(second.uri) : QImage();
  }
  return TakePortalImageFile(first.uri);
}

int LateScreenshotAnswersDue() { return lateAnswersDue.load(); }

bool AwaitLateScreenshotAnswers(std::chrono::milliseconds limit) {
  const QDeadlineTimer deadline(limit);
  while (lateAnswersDue.load() > 0 && !deadline.hasExpired()) {
    // The answers are heard on this thread; a look every tenth of a second.
    QEventLoop loop;
    QTimer::singleShot(std::min<qint64>(100, std::max<qint64>(deadline.remainingTime(), 1)), &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  return lateAnswersDue.load() == 0;
}

QPixmap ScreenFromDesktopPicture(const QImage& picture, const QRect& screen, const QRect& desktop) {
  if (picture.isNull() || screen.isEmpty() || desktop.isEmpty()) return {};
  const auto even = [](double a, double b) { return std::abs(a - b) <= 0.01 * std::max(a, b); };

  // Most portals show every screen in one picture; some show the one
  // screen only. Which it is, the proportions tell.
  double scaleX = static_cast<double>(picture.width()) / desktop.width();
  double scaleY = static_cast<double>(picture.height()) / desktop.height();
  QPoint origin = desktop.topLeft();
  if (!even(scaleX, scaleY)) {
    scaleX = static_cast<double>(picture.width()) / screen.width();
    scaleY = static_cast<double>(picture.height()) / screen.height();
    origin = screen.topLeft();
    if (!even(scaleX, scaleY)) return {};
  }

  const QPoint offset = screen.topLeft() - origin;
  const int left = qRound(offset.x() * scaleX), top = qRound(offset.y() * scaleY);
  const int right = qRound((offset.x() + screen.width()) * scaleX);
  const int bottom = qRound((offset.y() + screen.height()) * scaleY);
  const QRect part = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).intersected(picture.rect());
  if (part.isEmpty()) return {};

  QPixmap pixmap = QPixmap::fromImage(part == picture.rect() ? picture : picture.copy(part));
  if (pixmap.isNull()) return {};
  pixmap.setDevicePixelRatio(static_cast<double>(pixmap.width()) / screen.width());
  return pixmap;
}

}  // namespace tilvero

#include "PortalScreenshot.moc"
