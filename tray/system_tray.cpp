#include "tray/system_tray.h"

namespace velmarind {

CSystemTray::CSystemTray(ITrayShell& shell, bool balloonShell)
    : m_shell(shell), m_bBalloonShell(balloonShell) {
  m_nid = NotifyIconData{};
  m_nid.cbSize = 936;
}

bool CSystemTray::Send(TrayCommand command, uint32_t flags) {
  const uint32_t standing = m_nid.uFlags;
  m_nid.uFlags = flags;
  const bool ok = m_shell.NotifyIcon(command, m_nid);
  m_nid.uFlags = standing;
  return ok;
}

int CSystemTray::Create(uint32_t callbackMessage, TextView tooltip, uint32_t icon, uint32_t iconId,
                        bool hidden, const char16_t* balloonText, const char16_t* balloonTitle,
                        uint32_t balloonIcon, uint32_t balloonTimeoutSec) {
  if (callbackMessage == 0) callbackMessage = kDefaultTrayNotifyMessage;

  m_nid.uID = iconId;
  m_nid.hIcon = icon;
  m_nid.uFlags = NIF_MESSAGE | NIF_ICON;
  m_nid.uCallbackMessage = callbackMessage;
  CopyToField(m_nid.szTip, tooltip);
  if (!tooltip.empty()) m_nid.uFlags |= NIF_TIP;

  const bool initialBalloon = m_bBalloonShell && balloonText != nullptr;
  if (initialBalloon) {
    if (balloonIcon > 3 || balloonTimeoutSec < 10 || balloonTimeoutSec > 30) return 0;
    m_nid.uFlags |= NIF_INFO;
    CopyToField(m_nid.szInfo, TextView(balloonText));
    CopyToField(m_nid.szInfoTitle, balloonTitle ? TextView(balloonTitle) : TextView());
    m_nid.uTimeout = balloonTimeoutSec * 1000;
    m_nid.dwInfoFlags = balloonIcon;
  }

  m_bIconHidden = hidden;
  if (hidden && m_bBalloonShell) {
    m_nid.uFlags |= NIF_STATE;
    m_nid.dwState = NIS_HIDDEN;
    m_nid.dwStateMask = NIS_HIDDEN;
  }

  bool result = true;
  if (!(hidden && !m_bBalloonShell)) {
    result = m_shell.NotifyIcon(TrayCommand::Add, m_nid);
    if (result) {
      m_bIconDeleted = false;
      m_bReinsertDue = false;
      m_bIconHidden = hidden;
    } else {
      m_bIconHidden = m_bIconDeleted = m_bReinsertDue = true;
    }
  }

  if (initialBalloon) m_nid.szInfo.fill(0);
  // The popup menu of the classic tray class is not loaded: no event of the
  // icon opens it.
  return result ? 1 : 0;
}

int CSystemTray::SetNotifyTarget(ITrayNotifyTarget* target) {
  m_pNotifyTarget = target;
  return 1;
}

int CSystemTray::SetTooltip(TextView text) {
  CopyToField(m_nid.szTip, text);
  if (m_bIconHidden) return 1;
  const bool ok = Send(TrayCommand::Modify, NIF_TIP);
  m_nid.uFlags |= NIF_TIP;
  return ok ? 1 : 0;
}

int CSystemTray::ShowBalloonTip(TextView text, const char16_t* title, uint32_t iconKind,
                                uint32_t timeoutSec) {
  if (!m_bBalloonShell) return 0;
  CopyToField(m_nid.szInfo, text);
  CopyToField(m_nid.szInfoTitle, title ? TextView(title) : TextView());
  m_nid.dwInfoFlags = iconKind;
  m_nid.uTimeout = timeoutSec * 1000;
  const bool ok = Send(TrayCommand::Modify, NIF_INFO);
  // Cleared so that no later add or modify shows this balloon again.
  m_nid.szInfo.fill(0);
  return ok ? 1 : 0;
}

int CSystemTray::DeleteIcon() {
  m_bReinsertDue = false;
  if (m_bIconDeleted) return 1;
  if (Send(TrayCommand::Delete, 0)) m_bIconHidden = m_bIconDeleted = true;
  return m_bIconDeleted ? 1 : 0;
}

int CSystemTray::InsertIcon() {
  if (!m_bIconDeleted) DeleteIcon();
  if (m_nid.hIcon != 0) m_nid.uFlags |= NIF_ICON;
  m_nid.uFlags |= NIF_TIP;
  if (m_nid.uCallbackMessage != 0) m_nid.uFlags |= NIF_MESSAGE;
  if (m_shell.NotifyIcon(TrayCommand::Add, m_nid)) {
    m_bIconDeleted = m_bIconHidden = false;
    return 1;
  }
  m_bReinsertDue = true;
  return m_bIconDeleted ? 0 : 1;
}

void CSystemTray::ReinsertIcon() {
  if (!m_bReinsertDue && m_bIconHidden) return;
  if (m_shell.NotifyIcon(TrayCommand::Add, m_nid)) {
    m_bReinsertDue = m_bIconDeleted = m_bIconHidden = false;
  } else {
    m_bReinsertDue = true;
  }
}

long CSystemTray::OnIconNotify(uint32_t wParam, uint32_t lParam) {
  if (wParam != m_nid.uID) return 0;
  ITrayNotifyTarget* target = GetNotifyTarget();
  if (target == nullptr) return 0;

  switch (lParam & 0xFFFF) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      target->AnimateFromTray();
      target->StopTimer1();
      break;
    case WM_RBUTTONDOWN:
      target->SendMessage(WM_REPEAT_ENTRY);
      break;
    case NIN_BALLOONUSERCLICK: {
      // A balloon shown apart from the icon (a desktop notification) is never
      // reported for a press on the icon: its click always counts.
      if (m_shell.BalloonsApartFromIcon()) {
        target->SendMessage(WM_MARK_MASTERED);
        break;
      }
      // A press on the icon while a balloon shows is reported as a click on
      // the balloon too; only a click away from the icon and from the
      // notification area (on the balloon) counts.
      const Point cursor = target->CursorPos();
      const std::optional<Rect> icon = m_shell.IconRect();
      if (icon && PtInRect(*icon, cursor)) break;
      if (!PtInRect(target->NotifyAreaRect(), cursor)) target->SendMessage(WM_MARK_MASTERED);
      break;
    }
    default:
      break;
  }
  return 1;
}

}  // namespace velmarind
