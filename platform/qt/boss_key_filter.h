// Qt glue of the boss key: grabs the key on Qt's X11 connection and calls
// back for each press of it. Off X11 (Wayland, offscreen) it does nothing.
#pragma once

#include <QAbstractNativeEventFilter>

#include <functional>

#include "platform/x11/boss_key.h"

namespace velmarind {

class BossKeyFilter : public QAbstractNativeEventFilter {
 public:
  explicit BossKeyFilter(std::function<void()> onBossKey);
  ~BossKeyFilter() override;
  BossKeyFilter(const BossKeyFilter&) = delete;
  BossKeyFilter& operator=(const BossKeyFilter&) = delete;

  // Grabs the key and starts listening. False without X11 or when the grab
  // is refused; the boss key then simply does nothing.
  bool Register();
  // Releases the grab and stops listening; harmless when not registered.
  void Unregister();
  bool Registered() const { return m_key.Registered(); }

  // Catches the key press of the grabbed key on the root window, calls the
  // callback and swallows the event.
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  // The X11 display of the running application, or null when Qt does not
  // run on X11.
  static _XDisplay* X11Display();

 private:
  std::function<void()> m_onBossKey;
  BossKey m_key;
  bool m_installed = false;
};

}  // namespace velmarind
