/*
 * Asks the desktop's global-shortcuts portal for the boss key over D-Bus, step by step through the
 * event loop. Start reads the portal's version; then a session is made, its shortcuts are listed
 * and, if Decide says so, the key is bound. m_step is set before each call, because OnResponse has
 * only that to tell which request an answer belongs to. SetBound and Fail end the run and call the
 * owner back. From then on OnActivated passes on the presses of a bound key.
 */
#include "platform/qt/portal_boss_key.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>

#include "platform/qt/dbus_call.h"
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QList>
#include <cstdlib>
#include <string_view>

#include "platform/portal_shortcuts.h"
#include "platform/qt/log.h"

namespace {

// One entry of BindShortcuts' list: (sa{sv}).
struct PortalShortcut {
  QString id;
  QVariantMap properties;
};

// Field order and types make the D-Bus signature, so this and operator>> must change together: the
// string first, then the map, which goes out as a{sv}.
QDBusArgument& operator<<(QDBusArgument& arg, const PortalShortcut& s) {
  arg.beginStructure();
  arg << s.id << s.properties;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, PortalShortcut& s) {
  arg.beginStructure();
  arg >> s.id >> s.properties;
  arg.endStructure();
  return arg;
}

}  // namespace

Q_DECLARE_METATYPE(PortalShortcut)

namespace velmarind {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// An empty value asks only that the variable is set and not empty: with "",
// WAYLAND_DISPLAY=wayland-0 gives true, an unset one false.
bool EnvIs(const char* name, std::string_view value) {
  const char* v = std::getenv(name);
  return v != nullptr && (value.empty() ? *v != 0 : std::string_view(v) == value);
}

// A path given as a string or as an object path.
QString PathOf(const QVariant& v) {
  // toString() gives nothing for an object path, so that type has to be unpacked first. A missing
  // entry ends as an empty string, which OnResponse checks for.
  if (v.canConvert<QDBusObjectPath>()) {
    const QString p = v.value<QDBusObjectPath>().path();
    if (!p.isEmpty()) return p;
  }
  return v.toString();
}

// The shortcuts an answer lists (its "shortcuts" entry), each with its trigger.
std::vector<PortalShortcutEntry> ShortcutsIn(const QVariantMap& results) {
  std::vector<PortalShortcutEntry> entries;
  const QVariant listed = results.value(QStringLiteral("shortcuts"));
  // QtDBus hands over a nested list still undecoded, as a QDBusArgument. When the entry is missing
  // or of another type the list stays empty, as if the portal held no shortcut.
  if (!listed.canConvert<QDBusArgument>()) return entries;
  const auto shortcuts = qdbus_cast<QList<PortalShortcut>>(listed.value<QDBusArgument>());
  for (const PortalShortcut& s : shortcuts) {
    // A shortcut without a trigger description is still listed, with an empty trigger.
    entries.push_back({s.id.toStdString(),
                       s.properties.value(QStringLiteral("trigger_description")).toString().toStdString()});
  }
  return entries;
}

}  // namespace

PortalBossKey::PortalBossKey(std::function<void()> onActivated, std::function<void()> onBound,
                             std::function<void()> onNotBound, PortalBindMemory memory, QDBusConnection bus,
                             QObject* parent)
    : QObject(parent),
      m_onActivated(std::move(onActivated)),
      m_onBound(std::move(onBound)),
      m_onNotBound(std::move(onNotBound)),
      m_memory(std::move(memory)),
      m_bus(std::move(bus)) {
  // Both the entry and its list must be registered before Bind sends them or ShortcutsIn decodes
  // them; QtDBus cannot marshal a type it does not know.
  qDBusRegisterMetaType<PortalShortcut>();
  qDBusRegisterMetaType<QList<PortalShortcut>>();
}

PortalBossKey::~PortalBossKey() {
  // The path is set only once the portal has answered CreateSession; before that there is no
  // session to close. The wait is limited to 2 seconds.
  if (!m_sessionPath.isEmpty() && m_bus.isConnected()) {
    // Waited for, so that it is delivered even when the program ends right
    // after.
    m_bus.call(QDBusMessage::createMethodCall(kService, m_sessionPath, kSessionInterface, QStringLiteral("Close")),
               QDBus::Block, 2000);
  }
}

// Either variable is enough.
bool PortalBossKey::WantedHere() { return EnvIs("WAYLAND_DISPLAY", "") || EnvIs("XDG_SESSION_TYPE", "wayland"); }

void PortalBossKey::Start() {
  // Works once per object: no step leads back to Idle, so a second call does nothing.
  if (m_step != Step::Idle || !m_bus.isConnected()) return;
  // Connected before anything is bound, so that the first press is not missed; OnActivated drops
  // signals until m_bound is set.
  m_bus.connect(kService, kPath, kInterface, QStringLiteral("Activated"), this,
                SLOT(OnActivated(QDBusMessage)));
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  m_desktop = PortalDesktopName(desktop ? desktop : "");
  // The version tells an upgraded portal from the one an earlier start
  // asked; a portal without the property counts as version 0.
  m_step = Step::AskingVersion;
  QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, kPropertiesInterface, QStringLiteral("Get"));
  get.setArguments({kInterface, QStringLiteral("version")});
  CallWithoutWaiting<QDBusVariant>(m_bus, get, this, [this](const QDBusPendingReply<QDBusVariant>& reply) {
    // An error does not end the run: the session is asked for either way, and a portal that is not
    // there shows itself in that call.
    if (!reply.isError()) m_version = reply.value().variant().toUInt();
    CreateSession();
  });
}

void PortalBossKey::CreateSession() {
  m_step = Step::CreatingSession;
  QVariantMap options;
  // The portal names the session object with this token. The path itself is taken from the answer,
  // not built here.
  options.insert(QStringLiteral("session_handle_token"), QStringLiteral("velmarind"));
  CallWithRequest(QStringLiteral("CreateSession"), {}, options);
}

// Listens to one request at a time. Moving to a new path drops the old one, so that a late answer
// to an earlier request is not taken for the current step. The same path returns at once, which is
// the usual case when the portal's reply confirms the path worked out beforehand.
void PortalBossKey::WatchRequest(const QString& path) {
  if (path == m_requestPath) return;
  if (!m_requestPath.isEmpty()) {
    m_bus.disconnect(kService, m_requestPath, kRequestInterface, QStringLiteral("Response"), this,
                     SLOT(OnResponse(uint, QVariantMap)));
  }
  m_requestPath = path;
  m_bus.connect(kService, path, kRequestInterface, QStringLiteral("Response"), this,
                SLOT(OnResponse(uint, QVariantMap)));
}

void PortalBossKey::CallWithRequest(const QString& method, QList<QVariant> args, QVariantMap options) {
  // The request's path is known before the call, so that its answer cannot
  // come before the program listens: .../request/<sender>/<token>.
  const QString token = QStringLiteral("velmarind%1").arg(++m_tokens);
  // The portal's rule for the path: the unique bus name without its colon, dots as underscores.
  // Sender :1.42 with token velmarind3 gives
  // /org/freedesktop/portal/desktop/request/1_42/velmarind3.
  QString sender = m_bus.baseService();
  sender.remove(0, sender.startsWith(QLatin1Char(':')) ? 1 : 0).replace(QLatin1Char('.'), QLatin1Char('_'));
  WatchRequest(kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token);
  options.insert(QStringLiteral("handle_token"), token);
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
  // The portal's methods take the options last, so callers pass only the arguments before them.
  args.push_back(options);
  call.setArguments(args);
  // This reply only names the request object or reports that the call failed; the result itself
  // comes later, through OnResponse.
  CallWithoutWaiting<QDBusObjectPath>(m_bus, call, this, [this](const QDBusPendingReply<QDBusObjectPath>& reply) {
    if (reply.isError()) {
      // No portal, or one without global shortcuts: the command stays.
      qCWarning(lcKeys).noquote() << "the desktop portal's global shortcuts are not there:"
                                  << DBusErrorText(reply.error());
      Fail();
      return;
    }
    // An older portal may name another request object.
    WatchRequest(reply.value().path());
  });
}

// Takes the answers of all three requests; m_step decides how the results are read and what
// follows. It has to be looked at before Fail or the next request changes it.
void PortalBossKey::OnResponse(uint response, const QVariantMap& results) {
  if (response != 0) {  // refused by the user or the desktop
    qCWarning(lcKeys) << "the desktop portal refused the boss key's shortcut, response" << response;
    // The user cancelled the desktop's question: not asked again at every
    // start. Another end (2) may not last.
    if (m_step == Step::Binding && response == 1) Remember(false);
    Fail();
    return;
  }
  if (m_step == Step::CreatingSession) {
    m_sessionPath = PathOf(results.value(QStringLiteral("session_handle")));
    if (m_sessionPath.isEmpty()) {
      qCWarning(lcKeys) << "the desktop portal made no shortcut session";
      Fail();
      return;
    }
    // Listed before binding, so that a shortcut kept from an earlier start is found without asking
    // the user.
    List();
  } else if (m_step == Step::Listing) {
    Decide(PortalBindsShortcut(ShortcutsIn(results), kShortcutId));
  } else if (m_step == Step::Binding) {
    // Response 0 alone does not mean the key is bound: the answer must also list this shortcut, so
    // the list is checked.
    const bool bound = PortalBindsShortcut(ShortcutsIn(results), kShortcutId);
    // Both outcomes are stored, since a later start's Decide weighs a failed bind as well as a
    // good one.
    Remember(bound);
    if (bound) {
      qCDebug(lcKeys) << "the desktop portal bound the boss key";
      SetBound();
    } else {
      qCWarning(lcKeys) << "the desktop portal answered without binding the boss key (no trigger listed for it)";
      Fail();
    }
  }
}

void PortalBossKey::Decide(bool listed) {
  // Without a load function nothing is remembered, and the choice rests on the list, the desktop
  // and the version.
  const std::vector<PortalBindRecord> remembered =
      m_memory.load ? ParsePortalBinds(m_memory.load()) : std::vector<PortalBindRecord>{};
  switch (NextPortalStep(listed, remembered, m_desktop, m_version)) {
    case PortalNext::kUseListed:
      // Bound at an earlier start: binding again would have the desktop ask
      // (or open its shortcut settings) at every start.
      qCDebug(lcKeys) << "the desktop portal holds the boss key from before";
      SetBound();
      break;
    case PortalNext::kBind:
      Bind();
      break;
    case PortalNext::kKeepGrab:
      qCWarning(lcKeys).noquote()
          << QStringLiteral("the desktop portal did not bind the boss key when an earlier start asked on this "
                            "desktop (%1, portal version %2) and lists nothing now; it is not asked again, which "
                            "would have the desktop ask, or open its shortcut settings, at every start. To have it "
                            "asked again: %3")
                 .arg(QString::fromStdString(m_desktop))
                 .arg(m_version)
                 .arg(QString::fromStdString(m_memory.where));
      // Ends like a refusal, so the owner hears of it through the same callback.
      Fail();
      break;
  }
}

void PortalBossKey::Remember(bool bound) {
  // Needs both functions, as the new answer is merged into what is stored already.
  if (!m_memory.load || !m_memory.store) return;
  const std::string stored = m_memory.load();
  const std::string now = FormatPortalBinds(WithPortalBind(ParsePortalBinds(stored), {m_desktop, m_version, bound}));
  // Written only when the text changes: the same answer again causes no write, and store is not
  // called.
  if (now != stored && !m_memory.store(now)) {
    qCWarning(lcKeys) << "what the desktop portal made of the boss key could not be stored; the next start asks again";
  }
}

void PortalBossKey::SetBound() {
  // The state is set before the callback, so that code run from it sees the key as bound.
  // BossKeyFilter gives up its X11 grab there, which must not happen earlier.
  m_step = Step::Bound;
  m_bound = true;
  if (m_onBound) m_onBound();
}

void PortalBossKey::Fail() {
  // A session already made stays open after a failure, until the destructor closes it.
  m_step = Step::Failed;
  if (m_onNotBound) m_onNotBound();
}

void PortalBossKey::List() {
  m_step = Step::Listing;
  CallWithRequest(QStringLiteral("ListShortcuts"), {QVariant::fromValue(QDBusObjectPath(m_sessionPath))}, {});
}

void PortalBossKey::Bind() {
  m_step = Step::Binding;
  PortalShortcut shortcut;
  shortcut.id = QString::fromLatin1(kShortcutId);
  shortcut.properties.insert(QStringLiteral("description"), QStringLiteral("老板键: 隐藏或显示 Velmarind"));
  // Only a wish: the desktop or the user may give the shortcut another key, so presses are
  // recognised by the id and not by the key.
  shortcut.properties.insert(QStringLiteral("preferred_trigger"), QString::fromLatin1(kPreferredTrigger));
  const QList<PortalShortcut> shortcuts{shortcut};
  // In the portal's order: session, shortcuts, parent window; CallWithRequest adds the options.
  CallWithRequest(QStringLiteral("BindShortcuts"),
                  {QVariant::fromValue(QDBusObjectPath(m_sessionPath)), QVariant::fromValue(shortcuts), QString()},
                  {});
}

void PortalBossKey::OnActivated(const QDBusMessage& message) {
  // (o session, s shortcut id, t timestamp, a{sv} options)
  const QList<QVariant> args = message.arguments();
  // The size check comes before args[0] and args[1] are read.
  if (!m_bound || args.size() < 2) return;
  // The signal comes from the portal's common object, not from the session's own, so the session
  // and the id are both compared before a press counts.
  if (PathOf(args[0]) != m_sessionPath || args[1].toString() != QLatin1String(kShortcutId)) return;
  if (m_onActivated) m_onActivated();
}

}  // namespace velmarind
