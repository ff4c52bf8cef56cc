#include "tray/qt/qt_tray_shell.h"

#include <QString>
#include <climits>

#include "platform/qt/app_icon.h"
#include "platform/qt/qt_text.h"
#include "tray/qt/dbus_notifications.h"
#include "tray/qt/tray_desktop.h"

namespace velmarind {

namespace {

QSystemTrayIcon::MessageIcon BalloonIcon(uint32_t kind) {
  switch (kind) {
    case 1: return QSystemTrayIcon::Information;
    case 2: return QSystemTrayIcon::Warning;
    case 3: return QSystemTrayIcon::Critical;
    default: return QSystemTrayIcon::NoIcon;
  }
}

}  // namespace

QtTrayShell::QtTrayShell(QIcon icon, QObject* parent)
    : QtTrayShell(std::move(icon), BubbleRoad::TrayBalloon, nullptr, parent) {
  // Qt chose the icon's tray when m_icon was made; the same question now
  // gives the same answer.
  m_roadDetected = true;
  m_iconRoad = DetectBubbleRoad();
  UseRoad(m_iconRoad, nullptr);
}

QtTrayShell::QtTrayShell(QIcon icon, BubbleRoad road, INotificationServer* server, QObject* parent)
    : QObject(parent), m_injected(std::move(icon)), m_iconRoad(road), m_givenServer(server) {
  // No context menu: the right button asks for the entry once more.
  connect(&m_icon, &QSystemTrayIcon::activated, this, &QtTrayShell::OnActivated);
  connect(&m_icon, &QSystemTrayIcon::messageClicked, this, [this] {
    // Qt's own notifications are not used on the notification road.
    if (m_road == BubbleRoad::TrayBalloon) Deliver(NIN_BALLOONUSERCLICK);
  });
  UseRoad(road, server);
}

QtTrayShell::~QtTrayShell() {
  if (m_bubbles) m_bubbles->Close();
  if (m_road == BubbleRoad::DesktopNotification) SetIconWithoutTrayWindow(false);
  m_icon.hide();
}

void QtTrayShell::UseRoad(BubbleRoad road, INotificationServer* server) {
  m_road = road;
  m_bubbles.reset();
  m_ownServer.reset();
  // Without a tray window the notification area is the screen's corner.
  SetIconWithoutTrayWindow(road == BubbleRoad::DesktopNotification);
  if (road != BubbleRoad::DesktopNotification) return;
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
  const BubbleRoad road = m_roadDetected ? DetectBubbleRoad() : m_iconRoad;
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
  if (m_bubbles && m_bubbles->OnActionInvoked(id, FromQString(actionKey))) Deliver(NIN_BALLOONUSERCLICK);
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
  if (data.uFlags & NIF_ICON) m_icon.setIcon(IconFor(data.hIcon));
  if (data.uFlags & NIF_TIP) m_icon.setToolTip(ToQString(FieldView(data.szTip)));

  bool visible = adding ? true : m_icon.isVisible();
  if ((data.uFlags & NIF_STATE) && (data.dwStateMask & NIS_HIDDEN))
    visible = (data.dwState & NIS_HIDDEN) == 0;
  m_icon.setVisible(visible);

  if ((data.uFlags & NIF_INFO) && m_bubbles) {
    // One notification at a time; an empty text takes it away.
    m_bubbles->Show(data);
    return;
  }
  // An empty balloon text shows no balloon and takes the one up away.
  if ((data.uFlags & NIF_INFO) && data.szInfo[0] == 0) HideBalloon();
  if ((data.uFlags & NIF_INFO) && data.szInfo[0] != 0) {
    const uint32_t ms = BalloonShownMs(data.uTimeout);
    m_icon.showMessage(ToQString(FieldView(data.szInfoTitle)), ToQString(FieldView(data.szInfo)),
                       BalloonIcon(data.dwInfoFlags), ms > INT_MAX ? INT_MAX : static_cast<int>(ms));
  }
}

void QtTrayShell::HideBalloon() {
  // A message without title and text closes the balloon that is up and
  // shows none.
  m_icon.showMessage(QString(), QString(), QSystemTrayIcon::NoIcon, 1);
}

bool QtTrayShell::NotifyIcon(TrayCommand command, const NotifyIconData& data) {
  switch (command) {
    case TrayCommand::Add:
      // The shell refuses a second add of an icon that is already there.
      if (m_added) return false;
      m_uID = data.uID;
      if (!(m_trayAvailable ? m_trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable())) {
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
        m_bubbles->Show(data);
        return true;
      }
      if (!m_added || data.uID != m_uID) return false;
      Apply(data, false);
      return true;
    case TrayCommand::Delete:
      if (!m_added || data.uID != m_uID) return false;
      m_icon.hide();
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
    case QSystemTrayIcon::MiddleClick: Deliver(0x207); break;  // middle button down
    default: break;
  }
}

void QtTrayShell::Deliver(uint32_t event) {
  if (m_callback) m_callback(m_uID, event);
}

}  // namespace velmarind
