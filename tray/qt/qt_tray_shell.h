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
// There the icon has a menu, which panels open on a right click in place of
// asking the program: its first item asks for the entry again (516), its
// second brings the dialog back (513); the middle button (the item's
// secondary activation) asks for the entry again at once.
//
// Qt chooses the icon's tray when the icon is first made and keeps that
// choice for the life of the process, so the shell makes the icon only once
// a tray host is there (ChooseIconMoment): until then an add fails, as
// without a tray, and the shell calls back when a host comes that the X11
// tray announcement does not report (a StatusNotifierWatcher's host, the end
// of the grace given to one).
//
// Without any tray host the icon cannot be added; the bubbles then go out
// as desktop notifications all the same, and go back to the icon's road
// once an add succeeds.
#pragma once

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QMenu;

#include "tray/notification_bubbles.h"
#include "tray/tray_shell.h"

namespace velmarind {

class IDesktop;

class QtTrayShell : public QObject, public ITrayShell {
  Q_OBJECT
 public:
  // wParam: the icon id of the record last added; lParam: the event.
  using EventCallback = std::function<void(uint32_t wParam, uint32_t lParam)>;

  // The icon of resource 128 is the program's ":/icons/velmarind.png"; a
  // non-null icon given here is used for every icon number instead.
  // The icon is made once a tray host is there; the bubbles' road is the
  // one Qt takes for it, asked of the session bus when it is made.
  // desktop: where an X11 tray host is looked for; it outlives the shell.
  QtTrayShell(QIcon icon, IDesktop& desktop, QObject* parent = nullptr);
  // With the road given, the icon made at once; on the notification road
  // the bubbles go to the server given (none: the desktop's server on the
  // session bus).
  QtTrayShell(QIcon icon, BubbleRoad road, INotificationServer* server = nullptr, QObject* parent = nullptr);
  ~QtTrayShell() override;

  void SetEventCallback(EventCallback callback) { m_callback = std::move(callback); }
  // Called (from the event loop) when a tray host came that the icon,
  // still waiting to be made, may go to: the caller adds the icon again.
  void SetHostReadyCallback(std::function<void()> callback) { m_hostReady = std::move(callback); }
  // Adds the program's own items to the icon's menu on the D-Bus tray,
  // below the shell's two, when that menu is made.
  // A menu made already gets them at once.
  void SetMenuExtension(std::function<void(QMenu&)> extend);
  // The bubbles from now on are answered "记得" or "忘了" (a review's):
  // where the notification server shows actions, they carry the two.
  void SetBubbleAnswers(bool on) { m_answers = on; }
  // Replaces the look for a tray host and QSystemTrayIcon::isSystemTrayAvailable
  // (tests without a tray host).
  void SetTrayAvailableQuery(std::function<bool()> query) { m_trayAvailable = std::move(query); }
  bool NotifyIcon(TrayCommand command, const NotifyIconData& data) override;
  bool BalloonsApartFromIcon() const override { return m_road == BubbleRoad::DesktopNotification; }
  std::optional<Rect> IconRect() const override;

  BubbleRoad Road() const { return m_road; }
  // The icon lives on a tray without a window of its own (the D-Bus tray):
  // the notification area is then the screen's corner (NotifyAreaRectNow).
  bool IconWithoutTrayWindow() const { return m_road == BubbleRoad::DesktopNotification; }
  // True while the bubbles go out as notifications for want of a tray host.
  bool WithoutTrayHost() const { return m_withoutTrayHost; }
  // The notification server's news (the D-Bus server's signals land here).
  void OnNotifyAnswered(bool ok, uint32_t id);
  void OnNotificationClosed(uint32_t id);
  void OnNotificationAction(uint32_t id, const QString& actionKey);
  void OnNotificationServerChanged();

  // True between a successful add and the delete.
  bool IconAdded() const { return m_added; }
  // True once the icon is made (Qt has then chosen its tray).
  bool IconMade() const { return m_icon != nullptr; }
  // The icon, made now if it was not yet (tests).
  QSystemTrayIcon& TrayIcon();
  // The icon's menu on the D-Bus tray; null elsewhere.
  QMenu* IconMenu() const;
  // True while the icon waits for a StatusNotifierWatcher's host.
  bool InGrace() const { return m_grace.isActive(); }

  // The icon shown for an icon number of the record.
  QIcon IconFor(uint32_t iconNumber) const;

 private slots:
  // A host may have come: the icon that waits for one is added again.
  void OnHostNews();

 private:
  void WatchForHosts();
  void Apply(const NotifyIconData& data, bool adding);
  void HideBalloon();
  void OnActivated(QSystemTrayIcon::ActivationReason reason);
  void Deliver(uint32_t event);
  void UseRoad(BubbleRoad road, INotificationServer* server);
  // The road of the bubbles while no tray host takes the icon, and back.
  void LeaveTrayHostRoad();
  void BackToTrayHostRoad();
  // Makes the icon when a tray host is there (see ChooseIconMoment); true
  // when the icon exists afterwards.
  bool MakeIconWhenHostReady();
  void MakeIcon();
  void StartGrace();

  std::unique_ptr<QSystemTrayIcon> m_icon;
  std::unique_ptr<QMenu> m_menu;
  std::function<void(QMenu&)> m_extendMenu;
  bool m_answers = false;
  QIcon m_injected;
  EventCallback m_callback;
  std::function<void()> m_hostReady;
  std::function<bool()> m_trayAvailable;
  // The road is read from the session bus when the icon is made.
  bool m_roadFromBus = false;
  bool m_watchingHosts = false;
  IDesktop* m_desktop = nullptr;  // none with the road given (no host is looked for)  // the bus is watched for a StatusNotifierWatcher and its hosts
  // An add found no tray host: a host that comes later gets the grace.
  bool m_sawNoHost = false;
  bool m_graceOver = false;
  QTimer m_grace;      // the grace given to a StatusNotifierWatcher's host
  QTimer m_gracePoll;  // looks for that host while the grace runs
  uint32_t m_uID = 0;
  bool m_added = false;
  BubbleRoad m_road = BubbleRoad::TrayBalloon;
  BubbleRoad m_iconRoad = BubbleRoad::TrayBalloon;  // the road given when made
  INotificationServer* m_givenServer = nullptr;
  bool m_withoutTrayHost = false;
  std::unique_ptr<INotificationServer> m_ownServer;
  std::unique_ptr<NotificationBubbles> m_bubbles;
};

}  // namespace velmarind
