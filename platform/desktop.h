// The desktop below the windows, as far as the program needs it: where the
// tray host docks the icons, the announcement that a tray host appeared,
// and the boss key's grab. One implementation talks to X11
// (platform/x11/x11_desktop.h); the dummy one serves a session without an
// X11 display (Wayland, offscreen) and the tests. The windows reach the
// running application's desktop through platform/qt/qt_desktop.h.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace velmarind {

// Left and top edges belong to the rectangle, right and bottom do not.
struct DesktopRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const DesktopRect&) const = default;
};

// Where the tray host docks the icons, in device pixels of the root window:
// its notification area and the top-level window (the taskbar) holding it.
struct TrayHostPlace {
  DesktopRect taskbar;
  DesktopRect area;
};

class IDesktop {
 public:
  virtual ~IDesktop() = default;

  // The tray host's windows, or nothing without a tray host window.
  virtual std::optional<TrayHostPlace> FindTrayHost() = 0;
  // True when a tray host holds the system tray, whether or not a window of
  // it is on screen yet (an empty tray may be a window one pixel wide).
  virtual bool TrayHostPresent() = 0;
  // True for the native event (an xcb event) by which a tray host announces
  // that it took the system tray of the default screen.
  virtual bool IsTrayHostAnnouncement(const void* nativeEvent) const = 0;

  // Grabs the boss key (Shift + the key below Esc) wherever the focus is.
  // False when the desktop has no such grab or other clients hold it.
  virtual bool GrabBossKey() = 0;
  // Releases the grab; harmless when nothing is grabbed.
  virtual void ReleaseBossKey() = 0;
  virtual bool BossKeyGrabbed() const = 0;
  // True when the last GrabBossKey failed because other clients hold the
  // key; false when it succeeded or the keyboard had no such key.
  virtual bool BossKeyRefused() const { return false; }
  // True for the native event that is a new press of the grabbed boss key;
  // the keyboard's repeats of the key held down are not (the desktop notes
  // the key's releases to tell them, so every event goes through here).
  virtual bool IsBossKeyPress(const void* nativeEvent) = 0;
  // True for the native event by which the desktop tells that the keyboard
  // changed (another layout, another keyboard): the key below Esc is looked
  // up and grabbed again.
  virtual bool IsKeyboardChange(const void* /*nativeEvent*/) const { return false; }
};

// No tray host window, no announcements, no boss key.
class DummyDesktop final : public IDesktop {
 public:
  std::optional<TrayHostPlace> FindTrayHost() override { return std::nullopt; }
  bool TrayHostPresent() override { return false; }
  bool IsTrayHostAnnouncement(const void*) const override { return false; }
  bool GrabBossKey() override { return false; }
  void ReleaseBossKey() override {}
  bool BossKeyGrabbed() const override { return false; }
  bool IsBossKeyPress(const void*) override { return false; }
};

}  // namespace velmarind
