// The least a program does to get the screen's picture from the desktop
// portal: one non-interactive Screenshot request on the session bus and the
// wait for its answer. The start-up benchmark takes its time as the
// portal's own share of a start.
//
// Prints "caller-main NS" at once and "caller-answer NS CODE" when the
// answer comes (monotonic clock, nanoseconds), removes the file the answer
// names, and exits 0; 1 when there was no answer within 60 s.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFile>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <cstdio>
#include <ctime>

namespace {

long long MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

class Answer : public QObject {
  Q_OBJECT

 public slots:
  void Response(uint code, const QVariantMap& results) {
    std::printf("caller-answer %lld %u\n", MonotonicNanoseconds(), code);
    std::fflush(stdout);
    const QUrl uri(results.value(QStringLiteral("uri")).toString());
    if (uri.isLocalFile()) QFile::remove(uri.toLocalFile());
    QCoreApplication::exit(0);
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::printf("caller-main %lld\n", MonotonicNanoseconds());
  QCoreApplication app(argc, argv);
  QDBusConnection bus = QDBusConnection::sessionBus();
  const QString token = QStringLiteral("caller_%1").arg(QCoreApplication::applicationPid());
  QString sender = bus.baseService().mid(1);
  sender.replace(QLatin1Char('.'), QLatin1Char('_'));
  const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + QLatin1Char('/') + token;
  Answer answer;
  bus.connect(QStringLiteral("org.freedesktop.portal.Desktop"), path, QStringLiteral("org.freedesktop.portal.Request"),
              QStringLiteral("Response"), &answer, SLOT(Response(uint, QVariantMap)));
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
      QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"));
  call << QString() << QVariantMap{{QStringLiteral("handle_token"), token}, {QStringLiteral("interactive"), false}};
  bus.asyncCall(call);
  QTimer::singleShot(60000, [] { QCoreApplication::exit(1); });
  return QCoreApplication::exec();
}

#include "PortalCaller.moc"
