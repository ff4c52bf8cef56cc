#include "tray/qt/tray_desktop.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "platform/qt/qt_desktop.h"

namespace velmarind {

namespace {

// Device pixels to Qt's screen coordinates.
Rect Scaled(DesktopRect r, qreal ratio) {
  if (ratio == 1.0 || ratio <= 0) return Rect{r.left, r.top, r.right, r.bottom};
  auto s = [ratio](int v) { return static_cast<int>(v / ratio); };
  return Rect{s(r.left), s(r.top), s(r.right), s(r.bottom)};
}

}  // namespace

// The tray host's windows play the classic taskbar windows: the top-level
// window holding the notification area is the taskbar ("Shell_TrayWnd"),
// the area itself is "TrayNotifyWnd". No window plays the clock
// ("TrayClockWClass"), and the other windows below the taskbar are not
// listed: reading them would cost a round trip to the server each and
// change nothing.
DesktopSnapshot ReadDesktopSnapshot(bool iconWithoutTrayWindow, IDesktop& desktop) {
  DesktopSnapshot snap;
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen) {
    const QRect all = screen->geometry();
    snap.screenWidth = all.width();
    snap.screenHeight = all.height();
    // On X11 Qt reads the work area from the window manager's _NET_WORKAREA,
    // which leaves out the struts of the panels.
    const QRect work = screen->availableGeometry().translated(-all.topLeft());
    snap.workArea = Rect{work.left(), work.top(), work.right() + 1, work.bottom() + 1};
  }
  if (iconWithoutTrayWindow) return snap;
  const std::optional<TrayHostPlace> host = desktop.FindTrayHost();
  if (!host) return snap;
  const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
  DesktopWindow taskbar;
  taskbar.className = "Shell_TrayWnd";
  taskbar.rect = Scaled(host->taskbar, ratio);
  DesktopWindow area;
  area.className = "TrayNotifyWnd";
  area.rect = Scaled(host->area, ratio);
  taskbar.children.push_back(std::move(area));
  snap.topLevel.push_back(std::move(taskbar));
  return snap;
}

DesktopSnapshot ReadDesktopSnapshot(bool iconWithoutTrayWindow) {
  return ReadDesktopSnapshot(iconWithoutTrayWindow, ApplicationDesktop());
}

Rect NotifyAreaRectNow(bool iconWithoutTrayWindow, IDesktop& desktop) {
  return GetNotifyAreaRect(ReadDesktopSnapshot(iconWithoutTrayWindow, desktop));
}

Rect NotifyAreaRectNow(bool iconWithoutTrayWindow) { return NotifyAreaRectNow(iconWithoutTrayWindow, ApplicationDesktop()); }

Point CursorPosNow() {
  const QPoint p = QCursor::pos();
  return Point{p.x(), p.y()};
}

TrayHostWatcher::TrayHostWatcher(std::function<void()> onTrayHostAppeared, IDesktop* desktop, QObject* parent)
    : QObject(parent), m_callback(std::move(onTrayHostAppeared)), m_desktop(desktop) {
  if (qApp) qApp->installNativeEventFilter(this);
}

TrayHostWatcher::~TrayHostWatcher() {
  if (qApp) qApp->removeNativeEventFilter(this);
}

bool TrayHostWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t" || !message) return false;
  const IDesktop& desktop = m_desktop != nullptr ? *m_desktop : ApplicationDesktop();
  if (!desktop.IsTrayHostAnnouncement(message)) return false;
  // Later, once Qt itself has taken note of the new tray host.
  QTimer::singleShot(0, this, [this] {
    if (m_callback) m_callback();
  });
  return false;  // Qt needs the message too
}

}  // namespace velmarind
