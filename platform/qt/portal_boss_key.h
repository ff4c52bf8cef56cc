// The boss key on a Wayland session, where an X11 grab only sees keys while
// an X11 window has the focus: bound through the desktop's global-shortcuts
// portal (org.freedesktop.portal.GlobalShortcuts on the session bus), which
// KDE Plasma 5.27 and later, GNOME 48 and later and Hyprland offer. The
// program asks for its one shortcut with Shift + the key below Esc as the
// preferred trigger; the desktop may ask the user, who can change it in the
// desktop's shortcut settings. What the portal holds already is asked first
// (ListShortcuts), so that a key bound at an earlier start is not bound
// again. The key counts as bound only when the portal's answer lists it with
// a trigger. What a bind came to is remembered (platform/portal_shortcuts.h):
// where a bind on this desktop bound nothing before, and the portal lists
// nothing, it is not asked again (KDE Plasma 5.27's backend lists nothing,
// binds nothing and opens its shortcut settings at each bind). Each
// Activated signal of the shortcut is one press of the boss key. Where no
// portal answers or none binds the key, the caller is told: the command
// `velmarind --toggle`, bound by the user, stays the way.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

#include "platform/portal_shortcuts.h"

class QDBusMessage;

namespace velmarind {

class PortalBossKey : public QObject {
  Q_OBJECT
 public:
  // The shortcut's id, what the desktop lists it as, and the trigger asked
  // for, in the names the global-shortcuts portal uses for triggers.
  static constexpr const char* kShortcutId = "boss-key";
  static constexpr const char* kPreferredTrigger = "SHIFT+grave";

  // onActivated: a press; onBound: the desktop bound the shortcut;
  // onNotBound: there is no portal, or it refused or did not bind it, or
  // did not at an earlier start. memory: where what binds came to is kept;
  // without it every start that finds the key unlisted binds.
  PortalBossKey(std::function<void()> onActivated, std::function<void()> onBound = {},
                std::function<void()> onNotBound = {}, PortalBindMemory memory = {},
                QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
  // Closes the portal's session, which releases the shortcut.
  ~PortalBossKey() override;
  PortalBossKey(const PortalBossKey&) = delete;
  PortalBossKey& operator=(const PortalBossKey&) = delete;

  // Asks the portal's version, creates the portal session, lists what it
  // holds and then binds the shortcut if need be; every step answers later.
  // Nothing happens without a portal.
  void Start();
  bool Bound() const { return m_bound; }

  // True on a Wayland session (WAYLAND_DISPLAY or XDG_SESSION_TYPE say so),
  // the one place the portal is wanted: on X11 the program grabs the key.
  static bool WantedHere();

 private slots:
  void OnResponse(uint response, const QVariantMap& results);
  void OnActivated(const QDBusMessage& message);

 private:
  enum class Step { Idle, AskingVersion, CreatingSession, Listing, Binding, Bound, Failed };
  // Calls a portal method whose answer comes as a Response signal of a
  // request object; options get a fresh handle_token.
  void CallWithRequest(const QString& method, QList<QVariant> args, QVariantMap options);
  void WatchRequest(const QString& path);
  void CreateSession();
  void List();
  // After ListShortcuts: listed, whether its answer binds the key.
  void Decide(bool listed);
  // What the bind came to, kept for the next start.
  void Remember(bool bound);
  void Bind();
  void SetBound();
  void Fail();

  std::function<void()> m_onActivated;
  std::function<void()> m_onBound;
  std::function<void()> m_onNotBound;
  PortalBindMemory m_memory;
  QDBusConnection m_bus;
  Step m_step = Step::Idle;
  QString m_requestPath;
  QString m_sessionPath;
  int m_tokens = 0;
  std::string m_desktop;  // XDG_CURRENT_DESKTOP, as the records name it
  uint32_t m_version = 0; // the portal's interface version; 0 when unknown
  bool m_bound = false;
};

}  // namespace velmarind
