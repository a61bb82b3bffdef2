/*
 * Turns a deadline into a timeout for each D-Bus call, so calls made in turn can share one.
 * CallWithin and PauseWithoutInput run a nested event loop, so timers and slots may run before
 * they return; AskBus blocks instead.
 */
#include "BusCall.h"

#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

namespace tilvero {

int RemainingMilliseconds(const QDeadlineTimer& deadline) {
  // A deadline already past gives 1; 30 days, 2592000000 ms and too big for an int, gives
  // 86400000.
  return static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 1, 24 * 60 * 60 * 1000));
}

QDBusMessage CallWithin(const QDBusConnection& bus, const QDBusMessage& call, const QDeadlineTimer& deadline) {
  // The call's own timeout ends the wait: it always finishes.
  QDBusPendingCall pending = bus.asyncCall(call, RemainingMilliseconds(deadline));
  if (!pending.isFinished()) {
    QDBusPendingCallWatcher watcher(pending);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    if (!watcher.isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  return pending.reply();
}

QVariantList AskBus(const QDBusConnection& bus, const QString& method, const QVariantList& arguments,
                    const QDeadlineTimer& deadline) {
  QDBusMessage question =
      QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                     QStringLiteral("org.freedesktop.DBus"), method);
  question.setArguments(arguments);
  // The bus daemon answers, not this thread, so the wait needs no event loop.
  const QDBusMessage answer = bus.call(question, QDBus::Block, RemainingMilliseconds(deadline));
  return answer.type() == QDBusMessage::ReplyMessage ? answer.arguments() : QVariantList();
}

bool NameHasOwner(const QDBusConnection& bus, const QString& name, const QDeadlineTimer& deadline) {
  // A failed question leaves an empty list, whose value(0) is an invalid variant: it reads as no
  // owner.
  return AskBus(bus, QStringLiteral("NameHasOwner"), {name}, deadline).value(0).toBool();
}

void PauseWithoutInput(std::chrono::milliseconds time) {
  QEventLoop loop;
  QTimer::singleShot(time, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace tilvero
