// The boss key on X11: a passive grab of Shift + the key below Esc on the
// root window, also with Caps Lock and Num Lock on, so that the key reaches
// the program wherever the focus is. The key is the one the keyboard
// description names TLDE, whatever symbol the layout gives it (the dead
// circumflex on a German layout, the superscript two on a French one);
// only a keyboard without key names falls back to the key of "grave".
// Without an X11 display the boss key does nothing.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>

// Xlib's types, without pulling Xlib's macros into every file.
struct _XDisplay;
union _XEvent;

namespace velmarind {

// Tells a new press of a key from the keyboard's repeats while it is held
// down. A repeat comes either as a press with no release since the last
// press (a client that asked for detectable auto-repeat, as Qt does) or as
// a release and a press with the same time stamp (any other client). A
// press long after the last one counts as new even without a release seen
// in between: a lost release must not leave the key dead. Times are the
// server's milliseconds, which wrap around.
class KeyRepeatGuard {
 public:
  // True when a press at this time is a new press, false for a repeat.
  bool Press(uint32_t time);
  void Release(uint32_t time);
  void Reset() { *this = KeyRepeatGuard(); }

  // Longer than the first repeat's delay that desktops let users choose
  // (up to 2 s), after which repeats come every few tens of milliseconds.
  static constexpr uint32_t kRepeatGapMs = 2500;

 private:
  bool m_down = false;
  bool m_released = false;
  uint32_t m_lastPress = 0;
  uint32_t m_lastRelease = 0;
};

class BossKey {
 public:
  BossKey() = default;
  ~BossKey() { Unregister(); }
  BossKey(const BossKey&) = delete;
  BossKey& operator=(const BossKey&) = delete;

  // Grabs the key on the display's default root window, each of the four
  // combinations on its own, and keeps every grab the server grants. False
  // when there is no display, no key below Esc, or other clients hold all
  // four combinations (nothing is reported). Also asks the server to report
  // changes of the keyboard (IsKeyboardChange), after which Register is
  // called again: the key below Esc and Num Lock may have moved.
  bool Register(_XDisplay* display);
  // Releases the grab; harmless when nothing is grabbed. Call it before the
  // display is closed.
  void Unregister();
  bool Registered() const { return m_display != nullptr; }
  // True when the last Register found the key but other clients hold all
  // four combinations; false after a grab, and when the keyboard (for the
  // moment, as while a keymap is being loaded) has no key below Esc.
  bool Refused() const { return m_refused; }

  // True for a key press of the grabbed key with Shift (Caps Lock and Num
  // Lock aside) delivered for the root window.
  bool IsBossKeyEvent(const xcb_generic_event_t* event) const;
  bool IsBossKeyEvent(const _XEvent& event) const;
  // True for a boss key event (as above) that is a new press, not a repeat
  // of the key held down; notes the releases of the key on the way.
  bool IsNewBossKeyPress(const xcb_generic_event_t* event);

  // True for an event by which the server tells that the keyboard's
  // mapping changed: the core MappingNotify of the keys or the modifiers,
  // and XKB's NewKeyboardNotify, MapNotify and NamesNotify (xkbEventBase:
  // the XKB extension's first event, or a negative number without XKB).
  static bool IsKeyboardChange(const xcb_generic_event_t* event, int xkbEventBase);

  // The key the display's keyboard description names (four characters at
  // most, "TLDE"), also through an alias; 0 when it names none.
  static uint8_t KeycodeOfKeyName(_XDisplay* display, const char* name);

  uint8_t Keycode() const { return m_keycode; }
  uint32_t Root() const { return m_root; }
  // The modifier bit of Num Lock found on the display (Mod2 on most).
  uint16_t NumLockMask() const { return m_numLockMask; }
  // Which combinations are grabbed: bit 0 Shift, bit 1 with Caps Lock, bit 2
  // with Num Lock, bit 3 with both.
  uint8_t Granted() const { return m_granted; }

 private:
  bool Matches(int type, uint32_t window, unsigned keycode, unsigned state) const;

  _XDisplay* m_display = nullptr;
  uint32_t m_root = 0;
  uint8_t m_keycode = 0;
  uint16_t m_numLockMask = 0;
  uint8_t m_granted = 0;
  bool m_refused = false;
  KeyRepeatGuard m_repeats;
};

}  // namespace velmarind
