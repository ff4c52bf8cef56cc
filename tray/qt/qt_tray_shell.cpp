#include "tray/qt/qt_tray_shell.h"

#include <QString>
#include <climits>

namespace velmarind {

namespace {

QString ToQString(TextView text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QSystemTrayIcon::MessageIcon BalloonIcon(uint32_t kind) {
  switch (kind) {
    case 1: return QSystemTrayIcon::Information;
    case 2: return QSystemTrayIcon::Warning;
    case 3: return QSystemTrayIcon::Critical;
    default: return QSystemTrayIcon::NoIcon;
  }
}

}  // namespace

QtTrayShell::QtTrayShell(QIcon icon, QObject* parent) : QObject(parent), m_injected(std::move(icon)) {
  // No context menu: the right button asks for the entry once more.
  connect(&m_icon, &QSystemTrayIcon::activated, this, &QtTrayShell::OnActivated);
  connect(&m_icon, &QSystemTrayIcon::messageClicked, this, [this] { Deliver(NIN_BALLOONUSERCLICK); });
}

QtTrayShell::~QtTrayShell() { m_icon.hide(); }

QIcon QtTrayShell::IconFor(uint32_t iconNumber) const {
  if (!m_injected.isNull()) return m_injected;
  if (iconNumber == 128) return QIcon(QStringLiteral(":/icons/velmarind.png"));
  return QIcon();
}

void QtTrayShell::Apply(const NotifyIconData& data, bool adding) {
  if (data.uFlags & NIF_ICON) m_icon.setIcon(IconFor(data.hIcon));
  if (data.uFlags & NIF_TIP) m_icon.setToolTip(ToQString(FieldView(data.szTip)));

  bool visible = adding ? true : m_icon.isVisible();
  if ((data.uFlags & NIF_STATE) && (data.dwStateMask & NIS_HIDDEN))
    visible = (data.dwState & NIS_HIDDEN) == 0;
  m_icon.setVisible(visible);

  // An empty balloon text shows no balloon and takes the one up away.
  if ((data.uFlags & NIF_INFO) && data.szInfo[0] == 0) HideBalloon();
  if ((data.uFlags & NIF_INFO) && data.szInfo[0] != 0) {
    // A zero timeout would keep the balloon until clicked; the classic shell
    // shows it for its shortest time, ten seconds, instead.
    const uint32_t ms = data.uTimeout == 0 ? 10000 : data.uTimeout;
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
      if (!(m_trayAvailable ? m_trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable())) return false;
      m_uID = data.uID;
      m_added = true;
      Apply(data, true);
      return true;
    case TrayCommand::Modify:
      if (!m_added || data.uID != m_uID) return false;
      Apply(data, false);
      return true;
    case TrayCommand::Delete:
      if (!m_added || data.uID != m_uID) return false;
      m_icon.hide();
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
