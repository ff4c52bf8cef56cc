// The desktop's notification server on the session bus
// (org.freedesktop.Notifications) as an INotificationServer, and the
// question which road the bubbles take: the D-Bus (StatusNotifierItem) tray
// or the X11 tray.
#pragma once

#include <QDBusConnection>
#include <QIcon>
#include <QObject>
#include <QString>
#include <functional>

#include "tray/notification_bubbles.h"

class QDBusPendingCallWatcher;

namespace velmarind {

// What the session bus says of the D-Bus tray: whether a
// StatusNotifierWatcher is on it, and whether its property
// IsStatusNotifierHostRegistered, read through its introspection data, is
// true (the question Qt asks when it places a tray icon).
struct StatusNotifierState {
  bool busConnected = false;
  bool watcher = false;
  bool host = false;
};
StatusNotifierState ReadStatusNotifierState();

// The road Qt takes for a tray icon made now (ReadStatusNotifierState).
BubbleRoad DetectBubbleRoad();

// The watcher's name and the signal by which it reports a new host: the
// icon that waits for a host listens to them.
extern const char kStatusNotifierWatcherService[];
extern const char kStatusNotifierWatcherPath[];
extern const char kStatusNotifierHostRegisteredSignal[];

class DBusNotificationServer : public QObject, public INotificationServer {
  Q_OBJECT
 public:
  // iconFor: the picture of an icon number, sent as the notification's image.
  explicit DBusNotificationServer(std::function<QIcon(uint32_t)> iconFor, QObject* parent = nullptr);
  // Makes sure that the calls sent have left for the bus (see Close).
  ~DBusNotificationServer() override;

  // No call waits for the notification server on the window's thread: a
  // hung server would freeze the program.
  // GetCapabilities, answered later (nothing after a few seconds without
  // an answer).
  void AskCapabilities(CapsAnswer answer) override;
  // Notify, answered later through NotifyAnswered.
  void Notify(uint32_t replacesId, const NotificationContent& content) override;
  // CloseNotification, without waiting for the server. So that it reaches
  // the bus even when the program ends right after, the destructor makes a
  // round trip to the bus itself, which answers at once whatever the
  // notification server does.
  void Close(uint32_t id) override;

 signals:
  void NotifyAnswered(bool ok, uint32_t id);
  void ActionInvoked(uint32_t id, const QString& actionKey);
  void NotificationClosed(uint32_t id);
  // The notification server left the bus or another one took its name.
  void ServerChanged();

 private slots:
  void OnActionInvoked(uint id, const QString& actionKey);
  void OnNotificationClosed(uint id, uint reason);

 private:

  QDBusConnection m_bus;
  std::function<QIcon(uint32_t)> m_iconFor;
  bool m_closeSent = false;  // a CloseNotification has gone out
};

}  // namespace velmarind
