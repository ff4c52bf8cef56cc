// A D-Bus method call that never waits on the window's thread: the answer
// (or the error, or the timeout) comes back through the event loop.
#pragma once

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <utility>

namespace velmarind {

// Sends call on bus and returns at once; answered(reply), a
// QDBusPendingReply<T...>, runs on context's thread once the answer is
// there, unless context is gone by then. timeoutMs -1: the bus's default.
template <typename... T, typename Answered>
void CallWithoutWaiting(QDBusConnection& bus, const QDBusMessage& call, QObject* context, Answered answered,
                        int timeoutMs = -1) {
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, timeoutMs), context);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                   [answered = std::move(answered)](QDBusPendingCallWatcher* finished) {
                     finished->deleteLater();
                     const QDBusPendingReply<T...> reply = *finished;
                     answered(reply);
                   });
}

// The error of a failed answer as it is logged: its name, then its message.
inline QString DBusErrorText(const QDBusError& error) { return error.name() + QLatin1Char(' ') + error.message(); }

}  // namespace velmarind
