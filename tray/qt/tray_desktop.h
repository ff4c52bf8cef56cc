// The tray host on the desktop (platform/qt/qt_desktop.h): where its
// notification area is, and when a tray host appears again (the classic
// "TaskbarCreated" broadcast).
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <functional>

#include "tray/notify_area.h"

namespace velmarind {

class IDesktop;

// The tray host's windows in the shape GetNotifyAreaRect reads, and the
// primary screen's size. Without X11 or without a tray host the list of
// windows is empty, so the 40 x 20 corner of the screen applies. Coordinates
// are Qt's (device-independent) screen coordinates.
// iconWithoutTrayWindow: the program's icon lives on a tray without a window
// of its own (the D-Bus tray, QtTrayShell::IconWithoutTrayWindow); then no
// tray windows are listed, whatever X11 tray host may be running, so the
// corner of the screen applies.
// desktop: where the X11 tray host is looked for (the application's by
// default).
DesktopSnapshot ReadDesktopSnapshot(bool iconWithoutTrayWindow, IDesktop& desktop);
DesktopSnapshot ReadDesktopSnapshot(bool iconWithoutTrayWindow);

// GetNotifyAreaRect(ReadDesktopSnapshot(...)), read anew at every call.
Rect NotifyAreaRectNow(bool iconWithoutTrayWindow, IDesktop& desktop);
Rect NotifyAreaRectNow(bool iconWithoutTrayWindow);
// The mouse cursor in screen coordinates.
Point CursorPosNow();

// Calls back (queued, after Qt has seen the event itself) whenever a tray
// host takes the system tray selection of the default screen: tray hosts
// announce that with a MANAGER client message to the root window. Inert
// without X11.
class TrayHostWatcher : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT
 public:
  // desktop: the one that recognises the announcement; null for the
  // application's desktop.
  explicit TrayHostWatcher(std::function<void()> onTrayHostAppeared, IDesktop* desktop = nullptr,
                           QObject* parent = nullptr);
  ~TrayHostWatcher() override;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  std::function<void()> m_callback;
  IDesktop* m_desktop;
};

}  // namespace velmarind
