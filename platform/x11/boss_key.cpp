#include "platform/x11/boss_key.h"

#include "platform/x11/x_error_trap.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <array>

namespace velmarind {
namespace {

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

  // Each combination is asked for on its own: one held by another client
  // (say Shift with Caps Lock) must not cost the others.
  uint8_t granted = 0;
  {
    XErrorTrap trap(display);  // BadAccess: another client holds the combination
    const auto combinations = Combinations(numLock);
    for (size_t i = 0; i < combinations.size(); ++i) {
      XGrabKey(display, keycode, combinations[i], root, False, GrabModeAsync, GrabModeAsync);
      if (!trap.ErrorSinceLastCheck()) granted |= static_cast<uint8_t>(1u << i);
    }
  }
  if (granted == 0) return false;

  m_display = display;
  m_root = static_cast<uint32_t>(root);
  m_keycode = keycode;
  m_numLockMask = static_cast<uint16_t>(numLock);
  m_granted = granted;
  return true;
}

void BossKey::Unregister() {
  if (m_display == nullptr) return;
  const auto combinations = Combinations(m_numLockMask);
  for (size_t i = 0; i < combinations.size(); ++i) {
    if (m_granted & (1u << i)) XUngrabKey(m_display, m_keycode, combinations[i], m_root);
  }
  XFlush(m_display);
  m_display = nullptr;
  m_granted = 0;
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
