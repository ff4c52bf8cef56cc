#include "platform/x11/boss_key.h"

#include "platform/x11/x_error_trap.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <array>
#include <cstring>

namespace velmarind {
namespace {

// The keyboard's symbols as the server has them now. (Xlib's own lookups,
// XKeysymToKeycode among them, read a copy that only Xlib's event handling
// refreshes, and Qt reads the events of its connection itself.)
class KeySyms {
 public:
  explicit KeySyms(Display* display) {
    XDisplayKeycodes(display, &m_min, &m_max);
    m_syms = XGetKeyboardMapping(display, static_cast<KeyCode>(m_min), m_max - m_min + 1, &m_perKey);
  }
  ~KeySyms() {
    if (m_syms) XFree(m_syms);
  }
  KeySyms(const KeySyms&) = delete;
  KeySyms& operator=(const KeySyms&) = delete;

  bool Carries(unsigned keycode, KeySym sym) const {
    if (m_syms == nullptr || keycode < unsigned(m_min) || keycode > unsigned(m_max)) return false;
    const KeySym* row = m_syms + (keycode - unsigned(m_min)) * unsigned(m_perKey);
    for (int i = 0; i < m_perKey; ++i) {
      if (row[i] == sym) return true;
    }
    return false;
  }
  KeyCode Find(KeySym sym) const {
    for (int k = m_min; k <= m_max; ++k) {
      if (Carries(unsigned(k), sym)) return static_cast<KeyCode>(k);
    }
    return 0;
  }

 private:
  int m_min = 0, m_max = 0, m_perKey = 0;
  KeySym* m_syms = nullptr;
};

// The modifier bit that a key carrying Num_Lock sets (Mod2 on most
// keyboards, and Mod2 when none does).
unsigned FindNumLockMask(Display* display, const KeySyms& syms) {
  unsigned mask = 0;
  XModifierKeymap* map = XGetModifierMapping(display);
  if (map == nullptr) return Mod2Mask;
  for (int mod = 0; mod < 8 && mask == 0; ++mod) {
    for (int k = 0; k < map->max_keypermod; ++k) {
      const KeyCode code = map->modifiermap[mod * map->max_keypermod + k];
      if (code != 0 && syms.Carries(code, XK_Num_Lock)) {
        mask = 1u << mod;
        break;
      }
    }
  }
  XFreeModifiermap(map);
  return mask != 0 ? mask : Mod2Mask;
}

bool SameKeyName(const char* a, const char* b) { return std::strncmp(a, b, XkbKeyNameLength) == 0; }

constexpr unsigned kKeyboardChanges = XkbNewKeyboardNotifyMask | XkbMapNotifyMask | XkbNamesNotifyMask;

// Asks the server to tell this client when the keyboard changes: a new
// keyboard (setxkbmap loads one), new symbols or modifiers, new key names.
// The selection only adds to what the client (Qt) selected already.
void SelectKeyboardChanges(Display* display) {
  XkbSelectEvents(display, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                  XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
  XkbSelectEventDetails(display, XkbUseCoreKbd, XkbNamesNotify, XkbKeyNamesMask | XkbKeyAliasesMask,
                        XkbKeyNamesMask | XkbKeyAliasesMask);
}

std::array<unsigned, 4> Combinations(unsigned numLock) {
  return {ShiftMask, ShiftMask | LockMask, ShiftMask | numLock, ShiftMask | LockMask | numLock};
}

}  // namespace

bool KeyRepeatGuard::Press(uint32_t time) {
  const bool pairedWithRelease = m_released && time == m_lastRelease;
  const bool stillDown = m_down && time - m_lastPress < kRepeatGapMs;
  m_down = true;
  m_lastPress = time;
  return !pairedWithRelease && !stillDown;
}

void KeyRepeatGuard::Release(uint32_t time) {
  m_down = false;
  m_released = true;
  m_lastRelease = time;
}

uint8_t BossKey::KeycodeOfKeyName(_XDisplay* display, const char* name) {
  if (display == nullptr || name == nullptr) return 0;
  XkbDescPtr desc = XkbGetMap(display, 0, XkbUseCoreKbd);
  if (desc == nullptr) return 0;
  KeyCode found = 0;
  if (XkbGetNames(display, XkbKeyNamesMask | XkbKeyAliasesMask, desc) == Success && desc->names &&
      desc->names->keys) {
    auto find = [&](const char* wanted) -> KeyCode {
      for (int k = desc->min_key_code; k <= desc->max_key_code; ++k) {
        if (SameKeyName(desc->names->keys[k].name, wanted)) return static_cast<KeyCode>(k);
      }
      return 0;
    };
    found = find(name);
    for (int i = 0; found == 0 && desc->names->key_aliases && i < desc->names->num_key_aliases; ++i) {
      if (SameKeyName(desc->names->key_aliases[i].alias, name)) found = find(desc->names->key_aliases[i].real);
    }
  }
  XkbFreeKeyboard(desc, 0, True);
  return found;
}

bool BossKey::IsKeyboardChange(const xcb_generic_event_t* event, int xkbEventBase) {
  if (event == nullptr) return false;
  const int type = event->response_type & 0x7F;
  if (type == XCB_MAPPING_NOTIFY) {
    const auto* mapping = reinterpret_cast<const xcb_mapping_notify_event_t*>(event);
    return mapping->request == XCB_MAPPING_KEYBOARD || mapping->request == XCB_MAPPING_MODIFIER;
  }
  if (xkbEventBase < 0 || type != xkbEventBase) return false;
  // Every XKB event carries its own kind in the byte after the type.
  const uint8_t xkbType = reinterpret_cast<const uint8_t*>(event)[1];
  return xkbType < 32 && (kKeyboardChanges & (1u << xkbType)) != 0;
}

bool BossKey::Register(_XDisplay* display) {
  Unregister();
  m_refused = false;
  if (display == nullptr) return false;
  SelectKeyboardChanges(display);
  const KeySyms syms(display);
  KeyCode keycode = KeycodeOfKeyName(display, "TLDE");
  if (keycode == 0) keycode = syms.Find(XK_grave);  // a keyboard without key names
  if (keycode == 0) return false;
  const unsigned numLock = FindNumLockMask(display, syms);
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
  if (granted == 0) {
    m_refused = true;
    return false;
  }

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
  m_repeats.Reset();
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

bool BossKey::IsNewBossKeyPress(const xcb_generic_event_t* event) {
  if (event == nullptr || m_display == nullptr) return false;
  if ((event->response_type & 0x7F) == XCB_KEY_RELEASE) {
    // Whatever the modifiers: Shift may go up before the key.
    const auto* release = reinterpret_cast<const xcb_key_release_event_t*>(event);
    if (release->event == m_root && release->detail == m_keycode) m_repeats.Release(release->time);
    return false;
  }
  if (!IsBossKeyEvent(event)) return false;
  return m_repeats.Press(reinterpret_cast<const xcb_key_press_event_t*>(event)->time);
}

bool BossKey::IsBossKeyEvent(const _XEvent& event) const {
  if (event.type != KeyPress) return false;
  const XKeyEvent& key = event.xkey;
  return Matches(KeyPress, static_cast<uint32_t>(key.window), key.keycode, key.state);
}

}  // namespace velmarind
