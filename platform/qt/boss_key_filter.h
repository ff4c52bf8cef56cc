// Qt glue of the boss key: grabs the key on the application's desktop
// (platform/qt/qt_desktop.h) and calls back for each press of it. On a
// Wayland session it also asks the desktop's global-shortcuts portal for
// the key (platform/qt/portal_boss_key.h); once the portal has bound it,
// the X11 grab, which would only see keys while an X11 window has the
// focus, is given up, so that one road alone delivers the key; where the
// portal does not bind it, the grab stays and the log says so. When the
// keyboard changes (another layout or keyboard, setxkbmap), the key below
// Esc is looked up and grabbed again. Without X11 and without a portal it
// does nothing.
#pragma once

#include <QAbstractNativeEventFilter>

#include <functional>
#include <memory>

#include "platform/portal_shortcuts.h"

namespace velmarind {

class IDesktop;
class PortalBossKey;

class BossKeyFilter : public QAbstractNativeEventFilter {
 public:
  // desktop: where the key is grabbed; null for the application's desktop.
  // onNoKeyHere: the portal is missing or bound nothing and no X11 grab
  // sees the key wherever the focus is (GNOME on Wayland).
  // portalMemory: where the portal's answers to binds are kept between
  // starts (see PortalBossKey).
  explicit BossKeyFilter(std::function<void()> onBossKey, IDesktop* desktop = nullptr,
                         std::function<void()> onNoKeyHere = {}, PortalBindMemory portalMemory = {});
  ~BossKeyFilter() override;
  BossKeyFilter(const BossKeyFilter&) = delete;
  BossKeyFilter& operator=(const BossKeyFilter&) = delete;

  // Grabs the key and starts listening. False without X11 or when the grab
  // is refused; the boss key then does nothing until a change of the
  // keyboard lets the grab succeed.
  // On a Wayland session the portal is asked too.
  bool Register();
  // Releases the grab and the portal's shortcut and stops listening;
  // harmless when not registered.
  void Unregister();
  // True while the key is grabbed.
  bool Registered() const { return m_registered; }
  // True when a press reaches the program wherever the focus is: the X11
  // grab on an X11 session, or the portal's shortcut once bound. (On a
  // Wayland session the X11 grab sees keys only while a window of the
  // program has the focus.)
  bool WorksEverywhere() const;
  // The portal's shortcut, while it is asked for or bound; else null.
  const PortalBossKey* Portal() const { return m_portal.get(); }

  // Catches the key press of the grabbed key on the root window, calls the
  // callback and swallows the event; grabs again after a change of the
  // keyboard (that event goes on to Qt).
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  IDesktop& Desktop() const;
  // Grabs the key (again) and logs what came of it; when: the moment, for the log.
  void Grab(const char* when);
  void ReleaseGrab();
  // The portal is not there or did not bind the key: says what is left.
  void PortalDidNotBind();

  std::function<void()> m_onBossKey;
  std::function<void()> m_onNoKeyHere;
  IDesktop* m_desktop;
  PortalBindMemory m_portalMemory;
  bool m_listening = false;   // the filter is installed
  bool m_registered = false;  // the key is grabbed
  bool m_refused = false;     // other clients hold it
  std::unique_ptr<PortalBossKey> m_portal;
};

}  // namespace velmarind
