#include <gtest/gtest.h>
#include <poll.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>

#include "platform/qt/boss_key_filter.h"
#include "platform/qt/qt_desktop.h"
#include "platform/x11/boss_key.h"
#include "platform/x11/x_error_trap.h"

// Xlib last: its macros (None, Bool, Status) clash with other headers.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace velmarind {
namespace {

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

DisplayPtr OpenDisplay() { return DisplayPtr(XOpenDisplay(nullptr)); }

// Without an X server these tests skip, except where the run says they must
// execute (the run under its own Xvfb sets VELMARIND_REQUIRE_X11).
#define SkipOrFail(why)                                                   \
  do {                                                                    \
    if (std::getenv("VELMARIND_REQUIRE_X11") != nullptr) FAIL() << (why); \
    GTEST_SKIP() << (why);                                                \
  } while (0)

// Another client's attempt to grab one combination of the key; true when
// the server granted it.
bool GrabAsOtherClient(Display* d, unsigned keycode, unsigned mods) {
  XErrorTrap trap(d);
  XGrabKey(d, static_cast<int>(keycode), mods, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync);
  return !trap.ErrorSinceLastCheck();
}

xcb_key_press_event_t KeyEvent(uint8_t type, uint8_t keycode, uint32_t window, uint16_t state) {
  xcb_key_press_event_t e{};
  e.response_type = type;
  e.detail = keycode;
  e.event = window;
  e.root = window;
  e.state = state;
  return e;
}

// The key codes of the key below Esc (TLDE): 49 with the usual evdev key
// codes, 58 with the Macintosh ones.
constexpr unsigned kTldeEvdev = 49;
constexpr unsigned kTldeMacintosh = 58;

// A German layout on the key codes of old Macintosh keyboards, where the
// key below Esc has key code 58 (setxkbmap's own -keycodes gives way to the
// rules' choice).
const std::string kMacintoshGerman =
    "setxkbmap -print -layout de | sed 's/xkb_keycodes *{[^}]*}/xkb_keycodes { include "
    "\"macintosh(old)+aliases(qwertz)\" }/' | xkbcomp -w0 - \"$DISPLAY\"";

bool HaveTool(const char* name) { return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0; }

// Loads a keyboard on the test's X server for the rest of a scope (a shell
// command), and the US keyboard again at its end.
class Keyboard {
 public:
  explicit Keyboard(const std::string& command) { m_ok = std::system(command.c_str()) == 0; }
  ~Keyboard() { (void)std::system("setxkbmap -keycodes evdev -layout us"); }
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;
  bool Loaded() const { return m_ok; }

 private:
  bool m_ok = false;
};

// The symbols a key code carries now, asked of the server (not Xlib's copy).
bool KeyCarries(Display* d, unsigned keycode, KeySym sym) {
  int per = 0;
  KeySym* syms = XGetKeyboardMapping(d, static_cast<KeyCode>(keycode), 1, &per);
  bool found = false;
  for (int i = 0; syms && i < per; ++i) found = found || syms[i] == sym;
  if (syms) XFree(syms);
  return found;
}

TEST(BossKeyTest, KeyboardChangesAreTheMappingAndXkbKeyboardEvents) {
  constexpr int kXkbBase = 85;
  auto xkb = [](uint8_t xkbType) {
    xcb_generic_event_t e{};
    e.response_type = kXkbBase;
    e.pad0 = xkbType;
    return e;
  };
  auto mapping = [](uint8_t request) {
    xcb_mapping_notify_event_t e{};
    e.response_type = XCB_MAPPING_NOTIFY;
    e.request = request;
    return e;
  };
  const xcb_mapping_notify_event_t keys = mapping(XCB_MAPPING_KEYBOARD), mods = mapping(XCB_MAPPING_MODIFIER),
                                   pointer = mapping(XCB_MAPPING_POINTER);
  const xcb_generic_event_t newKeyboard = xkb(XkbNewKeyboardNotify), map = xkb(XkbMapNotify),
                            names = xkb(XkbNamesNotify), state = xkb(XkbStateNotify), bell = xkb(XkbBellNotify);
  xcb_generic_event_t sent = newKeyboard;
  sent.response_type = static_cast<uint8_t>(sent.response_type | 0x80);  // a copy sent by a client
  xcb_generic_event_t other{};
  other.response_type = XCB_PROPERTY_NOTIFY;
  struct Case {
    const char* name;
    const void* event;
    int xkbBase;
    bool change;
  } cases[] = {
      {"core: keys changed", &keys, kXkbBase, true},
      {"core: modifiers changed", &mods, kXkbBase, true},
      {"core: pointer buttons", &pointer, kXkbBase, false},
      {"xkb: new keyboard", &newKeyboard, kXkbBase, true},
      {"xkb: new map", &map, kXkbBase, true},
      {"xkb: new key names", &names, kXkbBase, true},
      {"xkb: sent new keyboard", &sent, kXkbBase, true},
      {"xkb: state (group, latches)", &state, kXkbBase, false},
      {"xkb: bell", &bell, kXkbBase, false},
      {"xkb event on a server without xkb", &newKeyboard, -1, false},
      {"another extension's first event", &newKeyboard, kXkbBase + 1, false},
      {"property change", &other, kXkbBase, false},
      {"no event", nullptr, kXkbBase, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BossKey::IsKeyboardChange(static_cast<const xcb_generic_event_t*>(c.event), c.xkbBase), c.change)
        << c.name;
  }
}

// A key held down repeats: one toggle per press of a hand, not one per
// repeat, however the repeats come.
TEST(KeyRepeatGuardTest, OnlyNewPressesCount) {
  enum Kind { kPress, kRelease };
  struct Step {
    Kind kind;
    uint32_t time;
    bool counts;  // for a press: a new one
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"press and release, twice", {{kPress, 100, true}, {kRelease, 130, false}, {kPress, 400, true}, {kRelease, 420, false}}},
      {"held: repeats as presses alone (detectable auto-repeat)",
       {{kPress, 100, true}, {kPress, 760, false}, {kPress, 800, false}, {kPress, 840, false}, {kRelease, 850, false},
        {kPress, 1200, true}}},
      {"held: repeats as a release and a press of one time",
       {{kPress, 100, true}, {kRelease, 760, false}, {kPress, 760, false}, {kRelease, 800, false},
        {kPress, 800, false}, {kRelease, 810, false}, {kPress, 990, true}}},
      {"a release that never came does not leave the key dead",
       {{kPress, 100, true}, {kPress, 100 + KeyRepeatGuard::kRepeatGapMs, true}}},
      {"the server's clock wraps around while the key is held",
       {{kPress, 0xFFFFFFF0u, true}, {kPress, 0x20, false}, {kRelease, 0x30, false}, {kPress, 0x200, true}}},
  };
  for (const Case& c : cases) {
    KeyRepeatGuard guard;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      if (step.kind == kRelease) {
        guard.Release(step.time);
      } else {
        EXPECT_EQ(guard.Press(step.time), step.counts) << c.what << ", step " << i;
      }
    }
  }
}

TEST(BossKeyFilterTest, WithoutX11NothingIsGrabbedOrCaught) {
  if (ApplicationX11Display() != nullptr) GTEST_SKIP() << "Qt runs on X11 here";
  int calls = 0;
  BossKeyFilter filter([&] { ++calls; });
  EXPECT_FALSE(filter.Register());
  EXPECT_FALSE(filter.Registered());
  xcb_key_press_event_t e = KeyEvent(XCB_KEY_PRESS, 49, 1, ShiftMask);
  EXPECT_FALSE(filter.nativeEventFilter(QByteArray("xcb_generic_event_t"), &e, nullptr));
  EXPECT_EQ(calls, 0);
  BossKey key;
  EXPECT_FALSE(key.Register(nullptr));
}

TEST(BossKeyTest, RecognisesOnlyShiftWithTheGrabbedKeyOnTheRoot) {
  DisplayPtr d = OpenDisplay();
  if (!d) SkipOrFail("no X server");
  BossKey key;
  ASSERT_TRUE(key.Register(d.get()));
  ASSERT_TRUE(key.Registered());
  const uint8_t kc = key.Keycode();
  EXPECT_EQ(kc, kTldeEvdev);
  const uint32_t root = key.Root();
  const uint16_t num = key.NumLockMask();
  struct Case {
    xcb_key_press_event_t event;
    bool expected;
  } cases[] = {
      {KeyEvent(XCB_KEY_PRESS, kc, root, ShiftMask), true},
      {KeyEvent(XCB_KEY_PRESS | 0x80, kc, root, ShiftMask), true},  // sent by another client
      {KeyEvent(XCB_KEY_PRESS, kc, root, ShiftMask | LockMask), true},
      {KeyEvent(XCB_KEY_PRESS, kc, root, static_cast<uint16_t>(ShiftMask | num)), true},
      {KeyEvent(XCB_KEY_PRESS, kc, root, static_cast<uint16_t>(ShiftMask | LockMask | num)), true},
      {KeyEvent(XCB_KEY_PRESS, kc, root, 0), false},
      {KeyEvent(XCB_KEY_PRESS, kc, root, ShiftMask | ControlMask), false},
      {KeyEvent(XCB_KEY_PRESS, kc, root, ShiftMask | Mod1Mask), false},
      {KeyEvent(XCB_KEY_RELEASE, kc, root, ShiftMask), false},
      {KeyEvent(XCB_KEY_PRESS, static_cast<uint8_t>(kc + 1), root, ShiftMask), false},
      {KeyEvent(XCB_KEY_PRESS, kc, root + 1, ShiftMask), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(key.IsBossKeyEvent(reinterpret_cast<const xcb_generic_event_t*>(&c.event)), c.expected)
        << "type " << int(c.event.response_type) << " key " << int(c.event.detail) << " state "
        << c.event.state;
  }
  key.Unregister();
  EXPECT_FALSE(key.Registered());
  xcb_key_press_event_t e = KeyEvent(XCB_KEY_PRESS, kc, root, ShiftMask);
  EXPECT_FALSE(key.IsBossKeyEvent(reinterpret_cast<const xcb_generic_event_t*>(&e)));
}

// Waits (a few seconds at most) for a real press of the boss key on d.
bool PressArrives(Display* d, const BossKey& key) {
  pollfd p{ConnectionNumber(d), POLLIN, 0};
  for (int round = 0; round < 50; ++round) {
    while (XPending(d) > 0) {
      XEvent ev;
      XNextEvent(d, &ev);
      if (key.IsBossKeyEvent(ev)) return true;
    }
    ::poll(&p, 1, 100);
  }
  return false;
}

TEST(BossKeyTest, ACombinationHeldByAnotherClientCostsOnlyThatOne) {
  DisplayPtr holder = OpenDisplay();
  DisplayPtr ours = OpenDisplay();
  DisplayPtr third = OpenDisplay();
  if (!holder || !ours || !third) SkipOrFail("no X server");
  const unsigned kc = kTldeEvdev;
  // Another program holds one of the four combinations: Shift + Caps Lock.
  ASSERT_TRUE(GrabAsOtherClient(holder.get(), kc, ShiftMask | LockMask));

  BossKey key;
  ASSERT_TRUE(key.Register(ours.get()));
  EXPECT_TRUE(key.Registered());
  EXPECT_EQ(key.Granted(), 0b1101);  // all but Shift + Caps Lock
  // Plain Shift and the Num Lock variants are ours now.
  EXPECT_FALSE(GrabAsOtherClient(third.get(), kc, ShiftMask));
  EXPECT_FALSE(GrabAsOtherClient(third.get(), kc, ShiftMask | key.NumLockMask()));
  // A real Shift+grave (Caps Lock off) reaches us.
  if (std::system("command -v xdotool >/dev/null 2>&1") == 0) {
    ASSERT_EQ(std::system("xdotool key shift+grave"), 0);
    EXPECT_TRUE(PressArrives(ours.get(), key));
  }

  // Letting go gives back only what we held: the other program keeps its
  // combination, and ours are free again.
  key.Unregister();
  XSync(ours.get(), False);
  EXPECT_FALSE(GrabAsOtherClient(third.get(), kc, ShiftMask | LockMask));
  EXPECT_TRUE(GrabAsOtherClient(third.get(), kc, ShiftMask));
  XUngrabKey(third.get(), static_cast<int>(kc), ShiftMask, DefaultRootWindow(third.get()));
  XSync(third.get(), False);
}

TEST(BossKeyTest, AllFourHeldByAnotherClientIsRefusedUntilReleased) {
  DisplayPtr holder = OpenDisplay();
  DisplayPtr ours = OpenDisplay();
  if (!holder || !ours) SkipOrFail("no X server");
  BossKey other;
  ASSERT_TRUE(other.Register(holder.get()));
  EXPECT_EQ(other.Granted(), 0b1111);
  BossKey key;
  EXPECT_FALSE(key.Register(ours.get()));
  EXPECT_FALSE(key.Registered());
  EXPECT_TRUE(key.Refused());
  EXPECT_EQ(key.Granted(), 0);
  other.Unregister();
  XSync(holder.get(), False);
  EXPECT_TRUE(key.Register(ours.get()));
  EXPECT_FALSE(key.Refused());
  EXPECT_EQ(key.Granted(), 0b1111);
  EXPECT_FALSE(other.Register(holder.get()));  // now it is ours
}

// The Qt glue on a real X11 connection (run with QT_QPA_PLATFORM=xcb).
TEST(BossKeyFilterTest, OnX11APressReachesTheCallbackAndAHeldKeyIsRefused) {
  Display* qtDisplay = ApplicationX11Display();
  if (qtDisplay == nullptr) SkipOrFail("Qt does not run on X11 here");
  int calls = 0;
  {
    DisplayPtr holder = OpenDisplay();
    ASSERT_TRUE(holder);
    BossKey held;  // another program holds all four combinations
    ASSERT_TRUE(held.Register(holder.get()));
    BossKeyFilter refused([&] { ++calls; });
    EXPECT_FALSE(refused.Register());
    EXPECT_FALSE(refused.Registered());
  }  // the holder's connection closes, and its grab with it

  BossKeyFilter filter([&] { ++calls; });
  ASSERT_TRUE(filter.Register());
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xdotool";
  ASSERT_EQ(std::system("xdotool key shift+grave"), 0);
  QElapsedTimer waited;
  waited.start();
  while (calls == 0 && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(calls, 1);

  // After unregistering, presses no longer reach the program.
  filter.Unregister();
  ASSERT_EQ(std::system("xdotool key shift+grave"), 0);
  waited.restart();
  while (waited.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(calls, 1);
}

// The key below Esc is found by its place, whatever the layout puts on it:
// on German and French layouts it carries no grave at all, and with the
// Macintosh key codes it is another key code.
TEST(BossKeyTest, TheKeyBelowEscIsGrabbedOnEveryLayout) {
  DisplayPtr d = OpenDisplay();
  if (!d) SkipOrFail("no X server");
  if (!HaveTool("setxkbmap") || !HaveTool("xkbcomp")) SkipOrFail("no setxkbmap or xkbcomp");
  const bool presses = HaveTool("xdotool");
  struct Case {
    std::string keyboard;
    unsigned keycode;
    KeySym carries;  // a symbol of the key there
  } cases[] = {
      {"setxkbmap -layout us", kTldeEvdev, XK_grave},
      {"setxkbmap -layout de", kTldeEvdev, XK_dead_circumflex},
      {"setxkbmap -layout fr", kTldeEvdev, XK_twosuperior},
      {kMacintoshGerman, kTldeMacintosh, XK_dead_circumflex},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyboard);
    Keyboard keyboard(c.keyboard);
    ASSERT_TRUE(keyboard.Loaded());
    ASSERT_TRUE(KeyCarries(d.get(), c.keycode, c.carries));
    BossKey key;
    ASSERT_TRUE(key.Register(d.get()));
    EXPECT_EQ(key.Keycode(), c.keycode);
    EXPECT_EQ(BossKey::KeycodeOfKeyName(d.get(), "TLDE"), c.keycode);
    EXPECT_EQ(key.Granted(), 0b1111);
    if (presses) {
      ASSERT_EQ(std::system(("xdotool key shift+" + std::to_string(c.keycode)).c_str()), 0);
      EXPECT_TRUE(PressArrives(d.get(), key));
    }
  }
  EXPECT_EQ(BossKey::KeycodeOfKeyName(d.get(), "NONE"), 0);
  EXPECT_EQ(BossKey::KeycodeOfKeyName(d.get(), "HZTG"), kTldeEvdev);  // an alias of TLDE
}

// A real key press through the server (xdotool's XTEST), wherever the focus is.
TEST(BossKeyTest, ARealShiftGravePressArrives) {
  DisplayPtr d = OpenDisplay();
  if (!d) SkipOrFail("no X server");
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xdotool";
  BossKey key;
  ASSERT_TRUE(key.Register(d.get()));
  ASSERT_EQ(std::system("xdotool key shift+grave"), 0);
  EXPECT_TRUE(PressArrives(d.get(), key));
}

// True when another client holds Shift + the key code on the root window.
bool HeldByAnother(unsigned keycode) {
  DisplayPtr probe = OpenDisplay();
  if (!probe || !GrabAsOtherClient(probe.get(), keycode, ShiftMask)) return true;
  XUngrabKey(probe.get(), static_cast<int>(keycode), ShiftMask, DefaultRootWindow(probe.get()));
  XSync(probe.get(), False);
  return false;
}

// The program runs while the keyboard changes (setxkbmap): the key below Esc
// moves to another key code, and the grab follows it.
TEST(BossKeyFilterTest, OnX11AChangedKeyboardIsGrabbedAgain) {
  if (ApplicationX11Display() == nullptr) SkipOrFail("Qt does not run on X11 here");
  if (!HaveTool("setxkbmap") || !HaveTool("xdotool")) SkipOrFail("no setxkbmap or xdotool");
  int calls = 0;
  BossKeyFilter filter([&] { ++calls; });
  ASSERT_TRUE(filter.Register());
  ASSERT_TRUE(HeldByAnother(kTldeEvdev));
  auto settle = [](unsigned held, unsigned free) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 5000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      if (HeldByAnother(held) && !HeldByAnother(free)) return true;
    }
    return false;
  };
  {
    Keyboard mac(kMacintoshGerman);
    ASSERT_TRUE(mac.Loaded());
    // The new place is grabbed and the old one let go.
    ASSERT_TRUE(settle(kTldeMacintosh, kTldeEvdev));
    EXPECT_TRUE(filter.Registered());
    ASSERT_EQ(std::system("xdotool key shift+58"), 0);
    QElapsedTimer waited;
    waited.start();
    while (calls == 0 && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(calls, 1);
  }
  // Back on the usual key codes: back on 49.
  EXPECT_TRUE(settle(kTldeEvdev, kTldeMacintosh));
  filter.Unregister();
  EXPECT_FALSE(HeldByAnother(kTldeEvdev));
}

}  // namespace
}  // namespace velmarind
