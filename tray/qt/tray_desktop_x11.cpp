#include "tray/qt/tray_desktop_x11.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <dlfcn.h>

#include <string>

// Xlib last: its macros (None, Bool, Status...) clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace velmarind {

namespace {

Display* X11Display() {
  if (!qApp) return nullptr;
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->display() : nullptr;
}

std::string TraySelectionName(Display* dpy) {
  return "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(dpy));
}

// Windows may vanish while we look at them; their errors are ignored for
// the duration of a reading.
class IgnoreXErrors {
 public:
  explicit IgnoreXErrors(Display* dpy) : m_dpy(dpy) {
    XSync(m_dpy, False);
    m_old = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~IgnoreXErrors() {
    XSync(m_dpy, False);
    XSetErrorHandler(m_old);
  }
  IgnoreXErrors(const IgnoreXErrors&) = delete;
  IgnoreXErrors& operator=(const IgnoreXErrors&) = delete;

 private:
  Display* m_dpy;
  XErrorHandler m_old;
};

struct XWin {
  bool ok = false;
  bool viewable = false;
  bool inputOutput = false;
  Rect rect;  // device pixels, root coordinates
};

XWin ReadWindow(Display* dpy, Window w) {
  XWin out;
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy, w, &a)) return out;
  int x = 0, y = 0;
  Window child = 0;
  if (!XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child)) return out;
  out.ok = true;
  out.viewable = a.map_state == IsViewable;
  out.inputOutput = a.c_class == InputOutput;
  out.rect = Rect{x, y, x + a.width, y + a.height};
  return out;
}

std::vector<Window> Children(Display* dpy, Window w) {
  std::vector<Window> out;
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  if (XQueryTree(dpy, w, &root, &parent, &kids, &n) && kids) {
    out.assign(kids, kids + n);  // bottom to top, the server's order
    XFree(kids);
  }
  return out;
}

Window Parent(Display* dpy, Window w) {
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy, w, &root, &parent, &kids, &n)) return 0;
  if (kids) XFree(kids);
  return parent;
}

// The child of the root window that holds w (the window manager's frame
// when it reparents, else w itself).
Window TopLevelOf(Display* dpy, Window w) {
  const Window root = DefaultRootWindow(dpy);
  for (int depth = 0; w != 0 && depth < 64; ++depth) {
    Window p = Parent(dpy, w);
    if (p == 0) return 0;
    if (p == root) return w;
    w = p;
  }
  return 0;
}

bool Visible(const XWin& x) {
  return x.ok && x.viewable && x.inputOutput && x.rect.Width() > 1 && x.rect.Height() > 1;
}

// The part of a window id that the server hands out per client, from the
// connection set-up (the same for every client of a server). libxcb is in
// the process already (Qt's X11 back end), so it is looked up, not linked.
XID ResourceIdMask() {
  using GetSetup = const xcb_setup_t* (*)(xcb_connection_t*);
  static const XID mask = [] {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    auto getSetup = reinterpret_cast<GetSetup>(dlsym(RTLD_DEFAULT, "xcb_get_setup"));
    if (x11 && x11->connection() && getSetup) {
      if (const xcb_setup_t* setup = getSetup(x11->connection())) return static_cast<XID>(setup->resource_id_mask);
    }
    return static_cast<XID>(0x1FFFFF);  // the usual mask of a server for 256 clients
  }();
  return mask;
}

// The same X client made both windows (their ids share the client's base).
bool SameClient(Window a, Window b) {
  const XID mask = ResourceIdMask();
  return (a & ~mask) == (b & ~mask);
}

// A viewable window of the tray host's client among the top-level windows
// and their children (the window manager's frames hold the clients).
Window FindHostWindow(Display* dpy, Window owner, int depth, Window under) {
  if (depth > 1) return 0;
  for (Window w : Children(dpy, under)) {
    if (SameClient(w, owner) && Visible(ReadWindow(dpy, w))) return w;
    if (Window found = FindHostWindow(dpy, owner, depth + 1, w)) return found;
  }
  return 0;
}

Rect Scaled(Rect r, qreal ratio) {
  if (ratio == 1.0 || ratio <= 0) return r;
  auto s = [ratio](int v) { return static_cast<int>(v / ratio); };
  return Rect{s(r.left), s(r.top), s(r.right), s(r.bottom)};
}

}  // namespace

// How the X11 tray host is mapped onto the classic taskbar windows:
//  - the owner of the selection _NET_SYSTEM_TRAY_S<screen> is the tray host;
//    without an owner there is no taskbar (the corner of the screen applies);
//  - when the owner window is itself on screen, it is the notification area
//    ("TrayNotifyWnd") and the top-level window holding it (the window
//    manager's frame, or the window itself) is the taskbar ("Shell_TrayWnd");
//  - many hosts (trayer, for one) own the selection with an invisible window
//    and dock the icons in a panel window of their own: then the first
//    viewable window of the same X client is the notification area and its
//    top-level window the taskbar;
//  - no X11 window plays the clock ("TrayClockWClass"), and the other windows
//    below the taskbar are not listed: reading them would cost a round trip
//    to the server each and change nothing.
namespace {
bool g_iconWithoutTrayWindow = false;
}  // namespace

void SetIconWithoutTrayWindow(bool withoutTrayWindow) { g_iconWithoutTrayWindow = withoutTrayWindow; }

DesktopSnapshot ReadDesktopSnapshot() {
  DesktopSnapshot snap;
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen) {
    snap.screenWidth = screen->geometry().width();
    snap.screenHeight = screen->geometry().height();
  }
  if (g_iconWithoutTrayWindow) return snap;
  Display* dpy = X11Display();
  if (!dpy) return snap;
  const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;

  IgnoreXErrors guard(dpy);
  const Atom selection = XInternAtom(dpy, TraySelectionName(dpy).c_str(), False);
  const Window owner = XGetSelectionOwner(dpy, selection);
  if (owner == 0) return snap;

  Window notify = owner;
  if (!Visible(ReadWindow(dpy, owner))) notify = FindHostWindow(dpy, owner, 0, DefaultRootWindow(dpy));
  if (notify == 0) return snap;
  const Window top = TopLevelOf(dpy, notify);
  if (top == 0) return snap;
  const XWin topWin = ReadWindow(dpy, top);
  if (!topWin.ok) return snap;

  DesktopWindow taskbar;
  taskbar.className = "Shell_TrayWnd";
  taskbar.rect = Scaled(topWin.rect, ratio);
  DesktopWindow area;
  area.className = "TrayNotifyWnd";
  if (notify == top) {
    area.rect = taskbar.rect;  // the host's window is the whole taskbar
  } else {
    const XWin notifyWin = ReadWindow(dpy, notify);
    if (!notifyWin.ok) return snap;
    area.rect = Scaled(notifyWin.rect, ratio);
  }
  taskbar.children.push_back(std::move(area));
  snap.topLevel.push_back(std::move(taskbar));
  return snap;
}

Rect NotifyAreaRectNow() { return GetNotifyAreaRect(ReadDesktopSnapshot()); }

Point CursorPosNow() {
  const QPoint p = QCursor::pos();
  return Point{p.x(), p.y()};
}

TrayHostWatcher::TrayHostWatcher(std::function<void()> onTrayHostAppeared, QObject* parent)
    : QObject(parent), m_callback(std::move(onTrayHostAppeared)) {
  if (Display* dpy = X11Display()) {
    m_managerAtom = static_cast<uint32_t>(XInternAtom(dpy, "MANAGER", False));
    m_selectionAtom = static_cast<uint32_t>(XInternAtom(dpy, TraySelectionName(dpy).c_str(), False));
    qApp->installNativeEventFilter(this);
  }
}

TrayHostWatcher::TrayHostWatcher(std::function<void()> onTrayHostAppeared, uint32_t managerAtom,
                                 uint32_t selectionAtom, QObject* parent)
    : QObject(parent),
      m_callback(std::move(onTrayHostAppeared)),
      m_managerAtom(managerAtom),
      m_selectionAtom(selectionAtom) {
  if (qApp) qApp->installNativeEventFilter(this);
}

TrayHostWatcher::~TrayHostWatcher() {
  if (qApp) qApp->removeNativeEventFilter(this);
}

bool TrayHostWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (m_managerAtom == 0 || eventType != "xcb_generic_event_t" || !message) return false;
  const auto* ev = static_cast<const xcb_generic_event_t*>(message);
  if ((ev->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
  const auto* cm = static_cast<const xcb_client_message_event_t*>(message);
  if (cm->type != m_managerAtom || cm->format != 32 || cm->data.data32[1] != m_selectionAtom) return false;
  // Later, once Qt itself has taken note of the new tray host.
  QTimer::singleShot(0, this, [this] {
    if (m_callback) m_callback();
  });
  return false;  // Qt needs the message too
}

}  // namespace velmarind
