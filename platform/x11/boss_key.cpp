#include "platform/x11/boss_key.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <array>

namespace velmarind {
namespace {

// Set by the temporary error handler while the grabs are checked. Only the
// user-interface thread grabs keys.
bool g_grabFailed = false;

int CatchGrabError(Display*, XErrorEvent*) {
  g_grabFailed = true;  // BadAccess: another client holds the combination
  return 0;
}

unsigned FindNumLockMask(Display* display) {
  unsigned mask = 0;
  XModifierKeymap* map = XGetModifierMapping(display);
  if (map == nullptr) return Mod2Mask;
  const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
  if (numLock != 0) {
    for (int mod = 0; mod < 8 && mask == 0; ++mod) {
      for (int k = 0; k < map->max_keypermod; ++k) {
        if (map->modifiermap[mod * map->max_keypermod + k] == numLock) {
          mask = 1u << mod;
          break;
        }
      }
    }
  }
  XFreeModifiermap(map);
  return mask != 0 ? mask : Mod2Mask;
}

std::array<unsigned, 4> Combinations(unsigned numLock) {
  return {ShiftMask, ShiftMask | LockMask, ShiftMask | numLock, ShiftMask | LockMask | numLock};
}

}  // namespace

bool BossKey::Register(_XDisplay* display) {
  Unregister();
  if (display == nullptr) return false;
  const KeyCode keycode = XKeysymToKeycode(display, XK_grave);
  if (keycode == 0) return false;
  const unsigned numLock = FindNumLockMask(display);
  const Window root = DefaultRootWindow(display);

  // Errors of earlier requests must not count as ours.
  XSync(display, False);
  g_grabFailed = false;
  XErrorHandler previous = XSetErrorHandler(CatchGrabError);
  for (unsigned mods : Combinations(numLock)) {
    XGrabKey(display, keycode, mods, root, False, GrabModeAsync, GrabModeAsync);
  }
  XSync(display, False);
  const bool failed = g_grabFailed;
  if (failed) {
    // Give back the combinations that were granted; releasing one held by
    // another client does nothing to that client.
    for (unsigned mods : Combinations(numLock)) XUngrabKey(display, keycode, mods, root);
    XSync(display, False);
  }
  XSetErrorHandler(previous);
  if (failed) return false;

  m_display = display;
  m_root = static_cast<uint32_t>(root);
  m_keycode = keycode;
  m_numLockMask = static_cast<uint16_t>(numLock);
  return true;
}

void BossKey::Unregister() {
  if (m_display == nullptr) return;
  for (unsigned mods : Combinations(m_numLockMask)) {
    XUngrabKey(m_display, m_keycode, mods, m_root);
  }
  XFlush(m_display);
  m_display = nullptr;
}

bool BossKey::Matches(int type, uint32_t window, unsigned keycode, unsigned state) const {
  if (m_display == nullptr || type != KeyPress || window != m_root || keycode != m_keycode) {
    return false;
  }
  const unsigned relevant = state & ~static_cast<unsigned>(LockMask | m_numLockMask) &
                            (ShiftMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask);
  return relevant == ShiftMask;
}

bool BossKey::IsBossKeyEvent(const xcb_generic_event_t* event) const {
  if (event == nullptr || (event->response_type & 0x7F) != XCB_KEY_PRESS) return false;
  const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
  return Matches(KeyPress, press->event, press->detail, press->state);
}

bool BossKey::IsBossKeyEvent(const _XEvent& event) const {
  if (event.type != KeyPress) return false;
  const XKeyEvent& key = event.xkey;
  return Matches(KeyPress, static_cast<uint32_t>(key.window), key.keycode, key.state);
}

}  // namespace velmarind
