// The desktop's notification area for CSystemTray: one QSystemTrayIcon.
// Add shows the icon (and fails when the desktop has no tray), Delete hides
// it, Modify changes its tooltip or shows a balloon message. The icon's
// clicks come back through the event callback with the icon id and the
// classic event numbers: left click 513, double click 515 (after a 513),
// right button 516, click on a balloon 1029.
//
// When the icon lives on the D-Bus (StatusNotifierItem) tray, Qt would turn
// each balloon into a notification of its own that reports no click; the
// shell then shows the balloons itself as desktop notifications, one at a
// time (NotificationBubbles), and a click on one comes back as 1029 too.
//
// Without any tray host the icon cannot be added; the bubbles then go out
// as desktop notifications all the same, and go back to the icon's road
// once an add succeeds.
#pragma once

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>
#include <cstdint>
#include <functional>
#include <memory>

#include "tray/notification_bubbles.h"
#include "tray/tray_shell.h"

namespace velmarind {

class QtTrayShell : public QObject, public ITrayShell {
  Q_OBJECT
 public:
  // wParam: the icon id of the record last added; lParam: the event.
  using EventCallback = std::function<void(uint32_t wParam, uint32_t lParam)>;

  // The icon of resource 128 is the program's ":/icons/velmarind.png"; a
  // non-null icon given here is used for every icon number instead.
  // The bubbles' road is the one Qt takes for the icon, asked of the
  // session bus when the shell is made.
  explicit QtTrayShell(QIcon icon = QIcon(), QObject* parent = nullptr);
  // With the road given; on the notification road the bubbles go to the
  // server given (none: the desktop's server on the session bus).
  QtTrayShell(QIcon icon, BubbleRoad road, INotificationServer* server = nullptr, QObject* parent = nullptr);
  ~QtTrayShell() override;

  void SetEventCallback(EventCallback callback) { m_callback = std::move(callback); }
  // Replaces QSystemTrayIcon::isSystemTrayAvailable (tests without a tray host).
  void SetTrayAvailableQuery(std::function<bool()> query) { m_trayAvailable = std::move(query); }
  bool NotifyIcon(TrayCommand command, const NotifyIconData& data) override;
  bool BalloonsApartFromIcon() const override { return m_road == BubbleRoad::DesktopNotification; }

  BubbleRoad Road() const { return m_road; }
  // True while the bubbles go out as notifications for want of a tray host.
  bool WithoutTrayHost() const { return m_withoutTrayHost; }
  // The notification server's news (the D-Bus server's signals land here).
  void OnNotifyAnswered(bool ok, uint32_t id);
  void OnNotificationClosed(uint32_t id);
  void OnNotificationAction(uint32_t id, const QString& actionKey);
  void OnNotificationServerChanged();

  // True between a successful add and the delete.
  bool IconAdded() const { return m_added; }
  QSystemTrayIcon& TrayIcon() { return m_icon; }

  // The icon shown for an icon number of the record.
  QIcon IconFor(uint32_t iconNumber) const;

 private:
  void Apply(const NotifyIconData& data, bool adding);
  void HideBalloon();
  void OnActivated(QSystemTrayIcon::ActivationReason reason);
  void Deliver(uint32_t event);
  void UseRoad(BubbleRoad road, INotificationServer* server);
  // The road of the bubbles while no tray host takes the icon, and back.
  void LeaveTrayHostRoad();
  void BackToTrayHostRoad();

  QSystemTrayIcon m_icon;
  QIcon m_injected;
  EventCallback m_callback;
  std::function<bool()> m_trayAvailable;
  uint32_t m_uID = 0;
  bool m_added = false;
  BubbleRoad m_road = BubbleRoad::TrayBalloon;
  bool m_roadDetected = false;           // the road was asked of the session bus
  BubbleRoad m_iconRoad = BubbleRoad::TrayBalloon;  // the road given when made
  INotificationServer* m_givenServer = nullptr;
  bool m_withoutTrayHost = false;
  std::unique_ptr<INotificationServer> m_ownServer;
  std::unique_ptr<NotificationBubbles> m_bubbles;
};

}  // namespace velmarind
