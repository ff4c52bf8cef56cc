#include "tray/qt/qt_tray_shell.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QMenu>
#include <QPixmapCache>
#include <QString>
#include <climits>

#include "platform/qt/app_icon.h"
#include "platform/qt/log.h"
#include "platform/desktop.h"
#include "platform/qt/qt_text.h"
#include "tray/qt/dbus_notifications.h"
#include "tray/qt/tray_desktop.h"

namespace velmarind {

namespace {

// How long a StatusNotifierWatcher's host is waited for once an X11 tray is
// there, and how often it is looked for meanwhile.
constexpr int kDBusHostGraceMs = 2000;
constexpr int kDBusHostPollMs = 200;

QSystemTrayIcon::MessageIcon BalloonIcon(uint32_t kind) {
  switch (kind) {
    case 1: return QSystemTrayIcon::Information;
    case 2: return QSystemTrayIcon::Warning;
    case 3: return QSystemTrayIcon::Critical;
    default: return QSystemTrayIcon::NoIcon;
  }
}

// The desktop's balloon (Qt's own, on an X11 tray) is a new window each
// time, with a palette and a close button of its own. Painting it puts
// pictures into Qt's pixmap cache under names made from that palette and
// that button, which no later paint asks for again: some 2.7 kB a bubble
// that piled up until the cache's 10 MB of pictures were full. Clearing the
// cache does not help: the cache keeps every name it was ever given (Qt 6.4
// forgets a name only when the same name is stored again), some 500 bytes a
// bubble. A cache of no size stores nothing and so keeps no name; the
// style then paints the few buttons of the program's windows afresh each
// time, which costs next to nothing.
void KeepNoPicturesInTheCache() { QPixmapCache::setCacheLimit(0); }

}  // namespace

QtTrayShell::QtTrayShell(QIcon icon, IDesktop& desktop, QObject* parent)
    : QObject(parent), m_injected(std::move(icon)), m_roadFromBus(true), m_desktop(&desktop) {
  m_grace.setSingleShot(true);
  m_grace.setInterval(kDBusHostGraceMs);
  m_gracePoll.setInterval(kDBusHostPollMs);
  connect(&m_grace, &QTimer::timeout, this, [this] {
    m_gracePoll.stop();
    m_graceOver = true;
    OnHostNews();
  });
  connect(&m_gracePoll, &QTimer::timeout, this, [this] {
    if (!ReadStatusNotifierState().host) return;
    m_grace.stop();
    m_gracePoll.stop();
    OnHostNews();
  });
}

void QtTrayShell::WatchForHosts() {
  // A StatusNotifierWatcher that comes, or a host that registers with it,
  // while the icon waits for a host. Asked for at the first add, so that
  // the session bus is not met before the dialog shows.
  if (m_watchingHosts || !m_roadFromBus) return;
  m_watchingHosts = true;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    const QString watcher = QString::fromLatin1(kStatusNotifierWatcherService);
    auto* names = new QDBusServiceWatcher(watcher, bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(names, &QDBusServiceWatcher::serviceRegistered, this, [this] { OnHostNews(); });
    bus.connect(watcher, QString::fromLatin1(kStatusNotifierWatcherPath), watcher,
                QString::fromLatin1(kStatusNotifierHostRegisteredSignal), this, SLOT(OnHostNews()));
  }
}

QtTrayShell::QtTrayShell(QIcon icon, BubbleRoad road, INotificationServer* server, QObject* parent)
    : QObject(parent), m_injected(std::move(icon)), m_iconRoad(road), m_givenServer(server) {
  MakeIcon();
  UseRoad(road, server);
}

QtTrayShell::~QtTrayShell() {
  if (m_bubbles) m_bubbles->Close();
  if (m_icon) m_icon->hide();
}

void QtTrayShell::MakeIcon() {
  m_icon = std::make_unique<QSystemTrayIcon>();
  connect(m_icon.get(), &QSystemTrayIcon::activated, this, &QtTrayShell::OnActivated);
  connect(m_icon.get(), &QSystemTrayIcon::messageClicked, this, [this] {
    // Qt's own notifications are not used on the notification road.
    if (m_road == BubbleRoad::TrayBalloon) Deliver(NIN_BALLOONUSERCLICK);
  });
  // Qt chose the icon's tray just now; the same question gives the same
  // answer.
  if (m_roadFromBus) UseRoad(DetectBubbleRoad(), nullptr);
  qCDebug(lcTray) << "tray icon made, on"
                  << (m_road == BubbleRoad::DesktopNotification ? "the D-Bus tray (StatusNotifierItem)"
                                                                : "the X11 tray");
}

QSystemTrayIcon& QtTrayShell::TrayIcon() {
  if (!m_icon) MakeIcon();
  return *m_icon;
}

QMenu* QtTrayShell::IconMenu() const { return m_icon ? m_icon->contextMenu() : nullptr; }

bool QtTrayShell::MakeIconWhenHostReady() {
  if (m_icon) return true;
  WatchForHosts();
  if (m_trayAvailable) {
    if (!m_trayAvailable()) return false;
    MakeIcon();
    return true;
  }
  const StatusNotifierState dbus = ReadStatusNotifierState();
  // Without a session bus no watcher can come: nothing to wait for.
  const bool graceDue = dbus.busConnected && (m_sawNoHost || (dbus.watcher && !dbus.host));
  switch (ChooseIconMoment(dbus.host, m_desktop != nullptr && m_desktop->TrayHostPresent(), graceDue, m_graceOver)) {
    case IconMoment::NoHost:
      m_sawNoHost = true;
      return false;
    case IconMoment::Wait:
      qCDebug(lcTray) << "an X11 tray host is there; a StatusNotifierWatcher's host is waited for first";
      StartGrace();
      return false;
    case IconMoment::Now:
      m_grace.stop();
      m_gracePoll.stop();
      MakeIcon();
      return true;
  }
  return false;
}

void QtTrayShell::StartGrace() {
  if (m_grace.isActive() || m_graceOver) return;
  m_grace.start();
  m_gracePoll.start();
}

void QtTrayShell::OnHostNews() {
  if (m_icon || !m_hostReady) return;
  // From the event loop, not from inside the D-Bus or timer delivery.
  QTimer::singleShot(0, this, [this] {
    if (!m_icon && m_hostReady) m_hostReady();
  });
}

std::optional<Rect> QtTrayShell::IconRect() const {
  if (!m_icon) return std::nullopt;
  const QRect g = m_icon->geometry();
  if (g.isEmpty()) return std::nullopt;
  return Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void QtTrayShell::SetMenuExtension(std::function<void(QMenu&)> extend) {
  m_extendMenu = std::move(extend);
  if (m_menu && m_extendMenu) m_extendMenu(*m_menu);
}

void QtTrayShell::UseRoad(BubbleRoad road, INotificationServer* server) {
  qCDebug(lcBubbles) << "bubbles go out"
                     << (road == BubbleRoad::DesktopNotification ? "as desktop notifications" : "as tray balloons");
  m_road = road;
  m_bubbles.reset();
  m_ownServer.reset();
  // On the D-Bus tray the panels open the icon's menu on a right click
  // rather than telling the program; elsewhere a right click asks for the
  // entry again and no menu shows.
  if (m_icon) {
    if (road == BubbleRoad::DesktopNotification && !m_menu) {
      m_menu = std::make_unique<QMenu>();
      connect(m_menu->addAction(QStringLiteral("再显示一次")), &QAction::triggered, this,
              [this] { Deliver(WM_RBUTTONDOWN); });
      connect(m_menu->addAction(QStringLiteral("显示设置")), &QAction::triggered, this,
              [this] { Deliver(WM_LBUTTONDOWN); });
      if (m_extendMenu) m_extendMenu(*m_menu);
    }
    m_icon->setContextMenu(road == BubbleRoad::DesktopNotification ? m_menu.get() : nullptr);
  }
  if (road != BubbleRoad::DesktopNotification) {
    KeepNoPicturesInTheCache();  // the desktop's balloons come on this road
    return;
  }
  if (server == nullptr) {
    auto own = std::make_unique<DBusNotificationServer>([this](uint32_t n) { return IconFor(n); });
    connect(own.get(), &DBusNotificationServer::NotifyAnswered, this, &QtTrayShell::OnNotifyAnswered);
    connect(own.get(), &DBusNotificationServer::NotificationClosed, this, &QtTrayShell::OnNotificationClosed);
    connect(own.get(), &DBusNotificationServer::ActionInvoked, this, &QtTrayShell::OnNotificationAction);
    connect(own.get(), &DBusNotificationServer::ServerChanged, this, &QtTrayShell::OnNotificationServerChanged);
    server = own.get();
    m_ownServer = std::move(own);
  }
  m_bubbles = std::make_unique<NotificationBubbles>(*server);
}

void QtTrayShell::LeaveTrayHostRoad() {
  if (m_withoutTrayHost) return;
  m_withoutTrayHost = true;
  if (m_road != BubbleRoad::DesktopNotification) UseRoad(BubbleRoad::DesktopNotification, m_givenServer);
}

void QtTrayShell::BackToTrayHostRoad() {
  if (!m_withoutTrayHost) return;
  m_withoutTrayHost = false;
  // The tray host that came decides, as it would have at the start.
  const BubbleRoad road = m_roadFromBus ? DetectBubbleRoad() : m_iconRoad;
  if (road != m_road) {
    if (m_bubbles) m_bubbles->Close();
    UseRoad(road, m_givenServer);
  }
}

void QtTrayShell::OnNotifyAnswered(bool ok, uint32_t id) {
  if (m_bubbles) m_bubbles->OnNotifyReply(ok, id);
}

void QtTrayShell::OnNotificationClosed(uint32_t id) {
  // Closed by hand or timed out: nothing to report, as with a balloon.
  if (m_bubbles) m_bubbles->OnNotificationClosed(id);
}

void QtTrayShell::OnNotificationAction(uint32_t id, const QString& actionKey) {
  if (!m_bubbles) return;
  switch (m_bubbles->ActionOf(id, FromQString(actionKey))) {
    case BubbleAction::Click:
    case BubbleAction::Remembered:  // still known: as a click on the bubble
      Deliver(NIN_BALLOONUSERCLICK);
      break;
    case BubbleAction::Forgot:  // forgotten: as the repeat ("再显示一次")
      Deliver(WM_RBUTTONDOWN);
      break;
    case BubbleAction::None:
      break;
  }
}

void QtTrayShell::OnNotificationServerChanged() {
  if (m_bubbles) m_bubbles->OnServerChanged();
}

QIcon QtTrayShell::IconFor(uint32_t iconNumber) const {
  if (!m_injected.isNull()) return m_injected;
  if (iconNumber == 128) return AppIcon();
  return QIcon();
}

void QtTrayShell::Apply(const NotifyIconData& data, bool adding) {
  if (data.uFlags & NIF_ICON) m_icon->setIcon(IconFor(data.hIcon));
  if (data.uFlags & NIF_TIP) m_icon->setToolTip(ToQString(FieldView(data.szTip)));

  bool visible = adding ? true : m_icon->isVisible();
  if ((data.uFlags & NIF_STATE) && (data.dwStateMask & NIS_HIDDEN))
    visible = (data.dwState & NIS_HIDDEN) == 0;
  m_icon->setVisible(visible);

  if ((data.uFlags & NIF_INFO) && m_bubbles) {
    // One notification at a time; an empty text takes it away.
    m_bubbles->Show(data, m_answers);
    return;
  }
  // An empty balloon text shows no balloon and takes the one up away.
  if ((data.uFlags & NIF_INFO) && data.szInfo[0] == 0) HideBalloon();
  if ((data.uFlags & NIF_INFO) && data.szInfo[0] != 0) {
    const uint32_t ms = BalloonShownMs(data.uTimeout);
    m_icon->showMessage(ToQString(FieldView(data.szInfoTitle)), ToQString(FieldView(data.szInfo)),
                       BalloonIcon(data.dwInfoFlags), ms > INT_MAX ? INT_MAX : static_cast<int>(ms));
  }
}

void QtTrayShell::HideBalloon() {
  // A message without title and text closes the balloon that is up and
  // shows none.
  m_icon->showMessage(QString(), QString(), QSystemTrayIcon::NoIcon, 1);
}

bool QtTrayShell::NotifyIcon(TrayCommand command, const NotifyIconData& data) {
  switch (command) {
    case TrayCommand::Add:
      // The shell refuses a second add of an icon that is already there.
      if (m_added) return false;
      m_uID = data.uID;
      if (!MakeIconWhenHostReady() ||
          !(m_trayAvailable ? m_trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable())) {
        if (!m_withoutTrayHost) {
          qCWarning(lcTray) << "no tray host: the icon waits for one, the bubbles go out as desktop notifications";
        }
        LeaveTrayHostRoad();
        return false;
      }
      BackToTrayHostRoad();
      m_added = true;
      Apply(data, true);
      return true;
    case TrayCommand::Modify:
      if (!m_added && m_withoutTrayHost && (data.uFlags & NIF_INFO) && data.uID == m_uID && m_bubbles) {
        // No icon to show it over: the bubble goes out as a notification.
        m_bubbles->Show(data, m_answers);
        return true;
      }
      if (!m_added || data.uID != m_uID) return false;
      Apply(data, false);
      return true;
    case TrayCommand::Delete:
      if (!m_added || data.uID != m_uID) return false;
      m_icon->hide();
      // The icon's bubble goes with it.
      if (m_bubbles) m_bubbles->Close();
      m_added = false;
      return true;
  }
  return false;
}

void QtTrayShell::OnActivated(QSystemTrayIcon::ActivationReason reason) {
  // Qt reports the first press of a double click as Trigger and the second
  // as DoubleClick, which is the order the classic shell uses (513, 515).
  switch (reason) {
    case QSystemTrayIcon::Trigger: Deliver(WM_LBUTTONDOWN); break;
    case QSystemTrayIcon::DoubleClick: Deliver(WM_LBUTTONDBLCLK); break;
    case QSystemTrayIcon::Context: Deliver(WM_RBUTTONDOWN); break;
    case QSystemTrayIcon::MiddleClick:
      // On the D-Bus tray the middle button (the item's secondary
      // activation) is the panels' quick way to the item's second action:
      // the entry comes again, as with the right button elsewhere.
      Deliver(m_road == BubbleRoad::DesktopNotification ? uint32_t{WM_RBUTTONDOWN} : uint32_t{0x207});  // 0x207: middle button down
      break;
    default: break;
  }
}

void QtTrayShell::Deliver(uint32_t event) {
  if (m_callback) m_callback(m_uID, event);
}

}  // namespace velmarind
