#include "platform/qt/boss_key_filter.h"

#include <QCoreApplication>
#include <utility>

#include "platform/qt/portal_boss_key.h"
#include "platform/qt/qt_desktop.h"

namespace velmarind {

BossKeyFilter::BossKeyFilter(std::function<void()> onBossKey, IDesktop* desktop)
    : m_onBossKey(std::move(onBossKey)), m_desktop(desktop) {}

BossKeyFilter::~BossKeyFilter() { Unregister(); }

// The application's desktop is asked anew each time: it goes away with the
// application's display.
IDesktop& BossKeyFilter::Desktop() const { return m_desktop != nullptr ? *m_desktop : ApplicationDesktop(); }

bool BossKeyFilter::Register() {
  Unregister();
  if (QCoreApplication::instance() == nullptr) return false;
  if (PortalBossKey::WantedHere()) {
    m_portal = std::make_unique<PortalBossKey>([this] { if (m_onBossKey) m_onBossKey(); },
                                               [this] { ReleaseGrab(); });
    m_portal->Start();
  }
  if (!Desktop().GrabBossKey()) return false;
  QCoreApplication::instance()->installNativeEventFilter(this);
  m_registered = true;
  return true;
}

void BossKeyFilter::Unregister() {
  m_portal.reset();
  ReleaseGrab();
}

void BossKeyFilter::ReleaseGrab() {
  if (!m_registered) return;
  m_registered = false;
  // Without the application its desktop, and the grab with the display, is
  // gone already.
  if (QCoreApplication::instance() == nullptr) return;
  QCoreApplication::instance()->removeNativeEventFilter(this);
  Desktop().ReleaseBossKey();
}

bool BossKeyFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (!m_registered || eventType != "xcb_generic_event_t") return false;
  if (!Desktop().IsBossKeyPress(message)) return false;
  if (m_onBossKey) m_onBossKey();
  return true;
}

}  // namespace velmarind
