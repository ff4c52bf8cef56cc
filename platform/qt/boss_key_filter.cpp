#include "platform/qt/boss_key_filter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <utility>

#include "platform/qt/log.h"

#include "platform/qt/portal_boss_key.h"
#include "platform/qt/qt_desktop.h"

namespace velmarind {

BossKeyFilter::BossKeyFilter(std::function<void()> onBossKey, IDesktop* desktop, std::function<void()> onNoKeyHere,
                             PortalBindMemory portalMemory)
    : m_onBossKey(std::move(onBossKey)),
      m_onNoKeyHere(std::move(onNoKeyHere)),
      m_desktop(desktop),
      m_portalMemory(std::move(portalMemory)) {}

BossKeyFilter::~BossKeyFilter() { Unregister(); }

// The application's desktop is asked anew each time: it goes away with the
// application's display.
IDesktop& BossKeyFilter::Desktop() const { return m_desktop != nullptr ? *m_desktop : ApplicationDesktop(); }

void BossKeyFilter::Grab(const char* when) {
  const bool was = m_registered;
  const bool wasRefused = m_refused;
  m_registered = Desktop().GrabBossKey();
  m_refused = !m_registered && Desktop().BossKeyRefused();
  if (m_registered) {
    if (!was) qCDebug(lcKeys) << "boss key grabbed" << when;
    return;
  }
  // Without X11 (Wayland, offscreen) there is no grab to refuse.
  if (m_desktop == nullptr && QGuiApplication::platformName() != QLatin1String("xcb")) {
    qCDebug(lcKeys) << "no X11 grab of the boss key on this session";
    return;
  }
  if (!m_refused) {
    // A keyboard being loaded may lack the key for a moment: its next
    // change event grabs it.
    qCDebug(lcKeys) << "the keyboard has no key below Esc" << when;
    return;
  }
  // Once per refusal: one change of the keyboard sends several events.
  if (wasRefused) return;
  qCWarning(lcKeys) << "the X server refused the boss key's grab" << when
                    << "- another program may hold Shift and the key below Esc;"
                    << "it does nothing until the keyboard changes";
}

void BossKeyFilter::PortalDidNotBind() {
  if (m_registered) {
    qCWarning(lcKeys) << "the boss key stays on the X11 grab, which on this session sees the key only while"
                      << "a window of the program has the focus; bind `velmarind --toggle` to a key in the"
                      << "desktop's shortcut settings for the rest";
  } else {
    qCWarning(lcKeys) << "the boss key does nothing on this session; bind `velmarind --toggle` to a key in the"
                      << "desktop's shortcut settings";
  }
  if (m_onNoKeyHere) m_onNoKeyHere();
}

bool BossKeyFilter::WorksEverywhere() const {
  if (m_portal && m_portal->Bound()) return true;
  return m_registered && !PortalBossKey::WantedHere();
}

bool BossKeyFilter::Register() {
  Unregister();
  if (QCoreApplication::instance() == nullptr) return false;
  if (PortalBossKey::WantedHere()) {
    m_portal = std::make_unique<PortalBossKey>([this] { if (m_onBossKey) m_onBossKey(); },
                                               [this] { ReleaseGrab(); }, [this] { PortalDidNotBind(); },
                                               m_portalMemory);
    m_portal->Start();
  }
  // Listening also while the grab is refused: a later keyboard may have the
  // key, or the grab may be free by then.
  QCoreApplication::instance()->installNativeEventFilter(this);
  m_listening = true;
  Grab("at the start");
  return m_registered;
}

void BossKeyFilter::Unregister() {
  m_portal.reset();
  ReleaseGrab();
}

void BossKeyFilter::ReleaseGrab() {
  if (!m_listening) return;
  m_listening = false;
  m_registered = false;
  m_refused = false;
  // Without the application its desktop, and the grab with the display, is
  // gone already.
  if (QCoreApplication::instance() == nullptr) return;
  QCoreApplication::instance()->removeNativeEventFilter(this);
  Desktop().ReleaseBossKey();
}

bool BossKeyFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (!m_listening || eventType != "xcb_generic_event_t") return false;
  if (Desktop().IsKeyboardChange(message)) {
    // The grab is by key code: the key below Esc and Num Lock's modifier
    // are looked up anew and grabbed again (GrabBossKey first lets go).
    Grab("after a change of the keyboard");
    return false;
  }
  if (!m_registered || !Desktop().IsBossKeyPress(message)) return false;
  qCDebug(lcKeys) << "boss key pressed";
  if (m_onBossKey) m_onBossKey();
  return true;
}

}  // namespace velmarind
