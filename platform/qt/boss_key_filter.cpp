#include "platform/qt/boss_key_filter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <utility>

namespace velmarind {

BossKeyFilter::BossKeyFilter(std::function<void()> onBossKey) : m_onBossKey(std::move(onBossKey)) {}

BossKeyFilter::~BossKeyFilter() { Unregister(); }

_XDisplay* BossKeyFilter::X11Display() {
  auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (gui == nullptr) return nullptr;
  auto* x11 = gui->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->display() : nullptr;
}

bool BossKeyFilter::Register() {
  Unregister();
  if (!m_key.Register(X11Display())) return false;
  QCoreApplication::instance()->installNativeEventFilter(this);
  m_installed = true;
  return true;
}

void BossKeyFilter::Unregister() {
  if (QCoreApplication::instance() == nullptr) {
    // The application, and with it the X connection, is gone.
    m_key.Forget();
    m_installed = false;
    return;
  }
  if (m_installed) {
    QCoreApplication::instance()->removeNativeEventFilter(this);
    m_installed = false;
  }
  m_key.Unregister();
}

bool BossKeyFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  if (!m_key.IsBossKeyEvent(static_cast<const xcb_generic_event_t*>(message))) return false;
  if (m_onBossKey) m_onBossKey();
  return true;
}

}  // namespace velmarind
