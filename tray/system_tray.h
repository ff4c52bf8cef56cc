// CSystemTray: the program's one notification-area icon, its tooltip and
// balloons, and the routing of clicks on it. Plain logic over ITrayShell.
#pragma once

#include <cstdint>

#include "tray/notify_area.h"
#include "tray/tray_shell.h"

namespace velmarind {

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
  explicit CSystemTray(ITrayShell& shell, bool balloonShell = true);

  // Adds the icon. Returns nonzero when the add succeeded.
  int Create(uint32_t callbackMessage, TextView tooltip, uint32_t icon, uint32_t iconId,
             bool hidden, const char16_t* balloonText = nullptr,
             const char16_t* balloonTitle = nullptr, uint32_t balloonIcon = 0,
             uint32_t balloonTimeoutSec = 10);
  int SetNotifyTarget(ITrayNotifyTarget* target);
  ITrayNotifyTarget* GetNotifyTarget() const { return m_pNotifyTarget; }
  int SetTooltip(TextView text);
  int ShowBalloonTip(TextView text, const char16_t* title, uint32_t iconKind, uint32_t timeoutSec);
  int InsertIcon();
  int DeleteIcon();
  void ReinsertIcon();
  // Callback of the icon: wParam the icon id, lParam the event in its low word.
  virtual long OnIconNotify(uint32_t wParam, uint32_t lParam);
  virtual ~CSystemTray() = default;

  // The tray host appeared again or the work area changed.
  void OnTaskbarCreated() { ReinsertIcon(); }

  const NotifyIconData& Record() const { return m_nid; }
  bool IconHidden() const { return m_bIconHidden; }
  bool IconDeleted() const { return m_bIconDeleted; }
  bool ReinsertDue() const { return m_bReinsertDue; }

 private:
  ITrayShell& m_shell;
  NotifyIconData m_nid;
  uint32_t m_standingFlags = 0;
  bool m_bIconHidden = true;
  bool m_bIconDeleted = true;
  bool m_bReinsertDue = false;
  bool m_bBalloonShell = true;
  ITrayNotifyTarget* m_pNotifyTarget = nullptr;
};

}  // namespace velmarind
