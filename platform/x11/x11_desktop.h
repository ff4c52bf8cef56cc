// The desktop on X11: the tray host found through the system tray selection
// of the default screen, its MANAGER announcements, and the boss key's
// passive grab (BossKey). The display and its xcb connection belong to the
// caller (Qt) and must outlive the object.
#pragma once

#include <cstdint>

#include "platform/desktop.h"
#include "platform/x11/boss_key.h"

struct xcb_connection_t;

namespace velmarind {

class X11Desktop final : public IDesktop {
 public:
  X11Desktop(_XDisplay* display, xcb_connection_t* connection);
  ~X11Desktop() override;

  std::optional<TrayHostPlace> FindTrayHost() override;
  bool TrayHostPresent() override;
  bool IsTrayHostAnnouncement(const void* nativeEvent) const override;
  bool GrabBossKey() override;
  void ReleaseBossKey() override;
  bool BossKeyGrabbed() const override { return m_bossKey.Registered(); }
  bool BossKeyRefused() const override { return m_bossKey.Refused(); }
  bool IsBossKeyPress(const void* nativeEvent) override;
  bool IsKeyboardChange(const void* nativeEvent) const override;

  // Whether an xcb event is the MANAGER client message by which a tray host
  // announces that it took the given selection.
  static bool IsManagerMessage(const void* nativeEvent, uint32_t managerAtom, uint32_t selectionAtom);

 private:
  _XDisplay* m_display;
  uint32_t m_resourceIdMask;
  uint32_t m_managerAtom = 0;
  uint32_t m_selectionAtom = 0;
  int m_xkbEventBase = -1;  // the XKB extension's first event; -1 without XKB
  BossKey m_bossKey;
};

}  // namespace velmarind
