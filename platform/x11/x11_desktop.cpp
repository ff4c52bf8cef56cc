#include "platform/x11/x11_desktop.h"

#include <xcb/xcb.h>

#include <string>
#include <vector>

#include "platform/x11/x_error_trap.h"

// Xlib last: its macros (None, Bool, Status...) clash with other names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace velmarind {
namespace {

std::string TraySelectionName(Display* dpy) { return "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(dpy)); }

struct XWin {
  bool ok = false;
  bool viewable = false;
  bool inputOutput = false;
  DesktopRect rect;  // device pixels, root coordinates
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
  out.rect = DesktopRect{x, y, x + a.width, y + a.height};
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
  return x.ok && x.viewable && x.inputOutput && x.rect.right - x.rect.left > 1 && x.rect.bottom - x.rect.top > 1;
}

// Deeper than any panel nests its tray; a guard against a tree that
// changes into a loop while it is read.
constexpr int kMaxTreeDepth = 32;

// The first viewable window of the tray host's client, depth first from the
// root, however deep it lies: window managers' frames hold the clients, and
// panels hold their tray in windows of their own (xfce4-panel: frame, panel,
// socket, then the tray plugin's plug, a window of another client). Two
// windows come from the same client when their ids share the client's base
// (the bits outside the server's resource id mask). Windows that are not
// viewable hide their children and are passed over.
Window FindHostWindow(Display* dpy, Window owner, XID mask, int depth, Window under) {
  if (depth > kMaxTreeDepth) return 0;
  for (Window w : Children(dpy, under)) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable) continue;
    if ((w & ~mask) == (owner & ~mask) && Visible(ReadWindow(dpy, w))) return w;
    if (Window found = FindHostWindow(dpy, owner, mask, depth + 1, w)) return found;
  }
  return 0;
}

}  // namespace

X11Desktop::X11Desktop(_XDisplay* display, xcb_connection_t* connection)
    : m_display(display), m_resourceIdMask(0x1FFFFF) {  // the usual mask of a server for 256 clients
  if (connection) {
    if (const xcb_setup_t* setup = xcb_get_setup(connection)) m_resourceIdMask = setup->resource_id_mask;
  }
  m_managerAtom = static_cast<uint32_t>(XInternAtom(m_display, "MANAGER", False));
  m_selectionAtom = static_cast<uint32_t>(XInternAtom(m_display, TraySelectionName(m_display).c_str(), False));
  int opcode = 0, eventBase = 0, errorBase = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  if (XkbQueryExtension(m_display, &opcode, &eventBase, &errorBase, &major, &minor)) m_xkbEventBase = eventBase;
}

X11Desktop::~X11Desktop() { m_bossKey.Unregister(); }

// How the X11 tray host is found:
//  - the owner of the selection _NET_SYSTEM_TRAY_S<screen> is the tray host;
//    without an owner there is none;
//  - when the owner window is itself on screen, it is the notification area
//    and the top-level window holding it (the window manager's frame, or the
//    window itself) is the taskbar;
//  - many hosts (trayer, for one) own the selection with an invisible window
//    and dock the icons in a panel window of their own: then the first
//    viewable window of the same X client, at any depth, is the notification
//    area and its top-level window the taskbar.
std::optional<TrayHostPlace> X11Desktop::FindTrayHost() {
  Display* dpy = m_display;
  XErrorTrap trap(dpy);  // windows may vanish while they are read
  const Window owner = XGetSelectionOwner(dpy, static_cast<Atom>(m_selectionAtom));
  if (owner == 0) return std::nullopt;
  Window notify = owner;
  if (!Visible(ReadWindow(dpy, owner))) notify = FindHostWindow(dpy, owner, m_resourceIdMask, 0, DefaultRootWindow(dpy));
  if (notify == 0) return std::nullopt;
  const Window top = TopLevelOf(dpy, notify);
  if (top == 0) return std::nullopt;
  const XWin topWin = ReadWindow(dpy, top);
  if (!topWin.ok) return std::nullopt;
  TrayHostPlace place;
  place.taskbar = topWin.rect;
  if (notify == top) {
    place.area = topWin.rect;  // the host's window is the whole taskbar
  } else {
    const XWin notifyWin = ReadWindow(dpy, notify);
    if (!notifyWin.ok) return std::nullopt;
    place.area = notifyWin.rect;
  }
  return place;
}

bool X11Desktop::TrayHostPresent() {
  return XGetSelectionOwner(m_display, static_cast<Atom>(m_selectionAtom)) != 0;
}

bool X11Desktop::IsManagerMessage(const void* nativeEvent, uint32_t managerAtom, uint32_t selectionAtom) {
  if (nativeEvent == nullptr || managerAtom == 0) return false;
  const auto* ev = static_cast<const xcb_generic_event_t*>(nativeEvent);
  if ((ev->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
  const auto* cm = static_cast<const xcb_client_message_event_t*>(nativeEvent);
  return cm->type == managerAtom && cm->format == 32 && cm->data.data32[1] == selectionAtom;
}

bool X11Desktop::IsTrayHostAnnouncement(const void* nativeEvent) const {
  return IsManagerMessage(nativeEvent, m_managerAtom, m_selectionAtom);
}

bool X11Desktop::GrabBossKey() { return m_bossKey.Register(m_display); }

void X11Desktop::ReleaseBossKey() { m_bossKey.Unregister(); }

bool X11Desktop::IsBossKeyPress(const void* nativeEvent) {
  return m_bossKey.IsNewBossKeyPress(static_cast<const xcb_generic_event_t*>(nativeEvent));
}

bool X11Desktop::IsKeyboardChange(const void* nativeEvent) const {
  return BossKey::IsKeyboardChange(static_cast<const xcb_generic_event_t*>(nativeEvent), m_xkbEventBase);
}

}  // namespace velmarind
