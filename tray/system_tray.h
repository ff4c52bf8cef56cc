// CSystemTray: the program's one notification-area icon, its tooltip and
// balloons, and the routing of clicks on it. Plain logic over ITrayShell.
#pragma once

#include <cstdint>

#include "tray/notify_area.h"
#include "tray/tray_shell.h"

namespace velmarind {

// Callback message used when Create is given none (the registered
// "CSystemTray::TrayNotify" message of the classic shell; any number from the
// registered range will do here).
constexpr uint32_t kDefaultTrayNotifyMessage = 0xC0F1;

// The window that receives the actions of the icon (the main dialog).
class ITrayNotifyTarget {
 public:
  virtual ~ITrayNotifyTarget() = default;
  // A left click or double click: the window comes back out of the tray...
  virtual void AnimateFromTray() = 0;
  // ...and its timer 1 (the bubble timer) stops.
  virtual void StopTimer1() = 0;
  // Synchronous delivery of WM_MARK_MASTERED / WM_REPEAT_ENTRY.
  virtual long SendMessage(uint32_t message) = 0;
  // Notification area rectangle and cursor position, for balloon clicks.
  virtual Rect NotifyAreaRect() = 0;
  virtual Point CursorPos() = 0;
};

class CSystemTray {
 public:
  // balloonShell: the shell shows balloons and knows the hidden icon state.
  explicit CSystemTray(ITrayShell& shell, bool balloonShell = true);
  virtual ~CSystemTray() = default;
  CSystemTray(const CSystemTray&) = delete;
  CSystemTray& operator=(const CSystemTray&) = delete;

  // Adds the icon. Returns nonzero when the add succeeded (also when a hidden
  // start on a shell without balloons sends nothing). A balloon text (not
  // null) is shown with the add; its kind must be 0..3 and its timeout 10..30
  // seconds, else the result is 0 and nothing is sent.
  int Create(uint32_t callbackMessage, TextView tooltip, uint32_t icon, uint32_t iconId,
             bool hidden, const char16_t* balloonText = nullptr,
             const char16_t* balloonTitle = nullptr, uint32_t balloonIcon = 0,
             uint32_t balloonTimeoutSec = 10);
  int SetNotifyTarget(ITrayNotifyTarget* target);
  ITrayNotifyTarget* GetNotifyTarget() const { return m_pNotifyTarget; }
  // Tooltip, at most 127 characters. While the icon is hidden the text waits
  // for the next add and the result is nonzero.
  int SetTooltip(TextView text);
  // Balloon over the icon: text at most 255 characters, title (may be null)
  // at most 63, kind 0 none / 1 information / 2 warning / 3 error.
  int ShowBalloonTip(TextView text, const char16_t* title, uint32_t iconKind, uint32_t timeoutSec);
  // Nonzero when the icon is in the notification area afterwards.
  int InsertIcon();
  // Nonzero when the icon is out of the notification area afterwards.
  int DeleteIcon();
  // Adds the icon again after the tray host came back, unless it was taken
  // away on purpose.
  void ReinsertIcon();
  // Callback of the icon: wParam the icon id, lParam the event in its low word.
  // Nonzero when handled.
  virtual long OnIconNotify(uint32_t wParam, uint32_t lParam);

  // The tray host appeared again (taskbar re-created) or the work area changed.
  long OnTaskbarCreated() {
    ReinsertIcon();
    return 0;
  }

  const NotifyIconData& Record() const { return m_nid; }
  bool IconHidden() const { return m_bIconHidden; }
  bool IconDeleted() const { return m_bIconDeleted; }
  bool ReinsertDue() const { return m_bReinsertDue; }
  bool BalloonShell() const { return m_bBalloonShell; }

 private:
  // Sends one command with the given flags word, then puts the standing
  // flags word back into the record.
  bool Send(TrayCommand command, uint32_t flags);

  ITrayShell& m_shell;
  // Between calls m_nid.uFlags holds the standing flags word that every add uses.
  NotifyIconData m_nid;
  bool m_bIconHidden = true;
  bool m_bIconDeleted = true;
  bool m_bReinsertDue = false;
  bool m_bBalloonShell = true;
  ITrayNotifyTarget* m_pNotifyTarget = nullptr;
};

}  // namespace velmarind
