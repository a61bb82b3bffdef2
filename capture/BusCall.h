#pragma once
// Calls on the session bus that wait for their answer without blocking
// the thread's events (a service in this very process still answers; the
// tests' fake desktops do) and without handling the user's input: nothing
// on screen is ours yet.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QString>
#include <QVariantList>
#include <chrono>

namespace tilvero {

// Milliseconds left until `deadline`, at least 1.
int RemainingMilliseconds(const QDeadlineTimer& deadline);

// Sends `call` and waits for its reply or error until `deadline` (a
// timeout error then).
QDBusMessage CallWithin(const QDBusConnection& bus, const QDBusMessage& call, const QDeadlineTimer& deadline);

// A question to the bus itself (org.freedesktop.DBus), answered within the
// deadline; no answer when it fails.
QVariantList AskBus(const QDBusConnection& bus, const QString& method, const QVariantList& arguments,
                    const QDeadlineTimer& deadline);

// Whether `name` has an owner on the bus now.
bool NameHasOwner(const QDBusConnection& bus, const QString& name, const QDeadlineTimer& deadline);

// Lets `time` pass, handling no user input.
void PauseWithoutInput(std::chrono::milliseconds time);

}  // namespace tilvero
