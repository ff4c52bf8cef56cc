/*
 * Carries notification requests to the desktop's notification server over the session bus and
 * turns its replies and signals into Qt signals. Each request builds a D-Bus method call; Notify
 * and GetCapabilities are answered in a callback, while CloseNotification goes out unanswered and
 * is only remembered, so that the destructor knows to flush it. Icons travel as raw pixels in a
 * structure whose D-Bus type is registered in the constructor, before the first Notify can need
 * it. Two free functions ask the bus whether a tray watcher and host exist, which decides how
 * bubbles are shown.
 */
#include "tray/qt/dbus_notifications.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>

#include "platform/qt/dbus_call.h"
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QImage>
#include <QStringList>
#include <QVariantMap>

#include "platform/qt/log.h"
#include "platform/qt/qt_text.h"

namespace {

// The raw picture of the "image-data" hint: (iiibiiay).
struct NotificationImage {
  // The defaults for alpha, bits and channels already describe RGBA8888, so ImageOf fills in just
  // the size, the stride and the bytes.
  int width = 0;
  int height = 0;
  int rowstride = 0;
  bool hasAlpha = true;
  int bitsPerSample = 8;
  int channels = 4;
  QByteArray data;
};

// The order and C++ types written here produce the signature: int gives i, bool gives b and
// QByteArray gives ay. Reordering the fields or changing a type changes what the server receives.
QDBusArgument& operator<<(QDBusArgument& arg, const NotificationImage& image) {
  arg.beginStructure();
  arg << image.width << image.height << image.rowstride << image.hasAlpha << image.bitsPerSample
      << image.channels << image.data;
  arg.endStructure();
  return arg;
}

// Reads the fields in the order they were written. Nothing here receives such a picture, but
// qDBusRegisterMetaType needs both operators to compile.
const QDBusArgument& operator>>(const QDBusArgument& arg, NotificationImage& image) {
  arg.beginStructure();
  arg >> image.width >> image.height >> image.rowstride >> image.hasAlpha >> image.bitsPerSample >>
      image.channels >> image.data;
  arg.endStructure();
  return arg;
}

}  // namespace

// Lets the structure be held in a QVariant, as the hints map requires. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(NotificationImage)

namespace velmarind {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kWatcher = QString::fromLatin1(kStatusNotifierWatcherService);
const QString kWatcherPath = QString::fromLatin1(kStatusNotifierWatcherPath);

constexpr int kCapabilitiesTimeoutMs = 3000;
constexpr int kNotifyTimeoutMs = 5000;
constexpr int kCloseTimeoutMs = 1000;
constexpr int kImageSize = 48;

// An icon without a picture gives a result with empty data, which Notify takes as no image to
// send.
NotificationImage ImageOf(const QIcon& icon) {
  NotificationImage out;
  if (icon.isNull()) return out;
  // RGBA8888 fixes the byte order in memory as red, green, blue, alpha on any machine, with
  // colours not premultiplied.
  const QImage image = icon.pixmap(kImageSize, kImageSize).toImage().convertToFormat(QImage::Format_RGBA8888);
  if (image.isNull()) return out;
  // The size is read back from the image because an icon may yield a pixmap of another size than
  // the one asked for.
  out.width = image.width();
  out.height = image.height();
  out.rowstride = static_cast<int>(image.bytesPerLine());
  // Copies the pixels, since the image ends with this function. A 48 x 48 picture has a stride of
  // 192 and 9216 bytes.
  out.data = QByteArray(reinterpret_cast<const char*>(image.constBits()), static_cast<qsizetype>(image.sizeInBytes()));
  return out;
}

}  // namespace

const char kStatusNotifierWatcherService[] = "org.kde.StatusNotifierWatcher";
const char kStatusNotifierWatcherPath[] = "/StatusNotifierWatcher";
const char kStatusNotifierHostRegisteredSignal[] = "StatusNotifierHostRegistered";

// Each question is asked only if the one before it succeeded, so host implies watcher and watcher
// implies busConnected. The calls wait for their answers.
StatusNotifierState ReadStatusNotifierState() {
  StatusNotifierState state;
  QDBusConnection bus = QDBusConnection::sessionBus();
  state.busConnected = bus.isConnected();
  if (state.busConnected && bus.interface()) {
    state.watcher = bus.interface()->isServiceRegistered(kWatcher).value();
    if (state.watcher) {
      // The watcher's name serves as both service and interface name. A property that cannot be
      // read gives an invalid QVariant, which toBool turns into false.
      QDBusInterface systray(kWatcher, kWatcherPath, kWatcher, bus);
      state.host = systray.isValid() && systray.property("IsStatusNotifierHostRegistered").toBool();
    }
  }
  return state;
}

// Nothing is cached: the bus is asked anew on each call, so the result can change when a watcher
// or host comes or goes.
BubbleRoad DetectBubbleRoad() {
  const StatusNotifierState state = ReadStatusNotifierState();
  return ChooseBubbleRoad(state.busConnected, state.watcher, state.host);
}

DBusNotificationServer::DBusNotificationServer(std::function<QIcon(uint32_t)> iconFor, QObject* parent)
    : QObject(parent), m_bus(QDBusConnection::sessionBus()), m_iconFor(std::move(iconFor)) {
  // Without this registration QtDBus cannot marshal the picture inside the hints.
  qDBusRegisterMetaType<NotificationImage>();
  if (!m_bus.isConnected()) {
    qCWarning(lcBubbles) << "no session bus: the bubbles cannot go out as desktop notifications";
    return;
  }
  // The slot is found by its text at run time, so its name and parameter types must match the
  // declaration. The subscription does not filter by notification id; whoever receives the signals
  // has to compare ids.
  m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(OnActionInvoked(uint, QString)));
  m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(OnNotificationClosed(uint, uint)));
  // An owner change also covers a server that appears where none was before, so ServerChanged is
  // emitted then too.
  auto* owner = new QDBusServiceWatcher(kService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
  connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { emit ServerChanged(); });
}

DBusNotificationServer::~DBusNotificationServer() {
  if (!m_closeSent || !m_bus.isConnected()) return;
  // Calls leave in the order they were made: once the bus has answered this
  // one, it has the CloseNotification made before it.
  const QDBusMessage ping = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
      QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
  // Blocks for at most kCloseTimeoutMs, and only when a CloseNotification was sent.
  m_bus.call(ping, QDBus::Block, kCloseTimeoutMs);
}

void DBusNotificationServer::AskCapabilities(CapsAnswer answer) {
  if (!m_bus.isConnected()) {
    // Answered at once, but not from inside the caller's request.
    QMetaObject::invokeMethod(this, [answer = std::move(answer)] { answer(std::nullopt); }, Qt::QueuedConnection);
    return;
  }
  const QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
  CallWithoutWaiting<QStringList>(
      m_bus, call, this,
      [answer = std::move(answer)](const QDBusPendingReply<QStringList>& reply) {
        if (reply.isError()) {
          qCWarning(lcBubbles).noquote() << "the notification server did not tell its capabilities:"
                                         << DBusErrorText(reply.error());
          // nullopt means that the capabilities are unknown, unlike a NotificationCaps with both
          // flags false, which is a server's real answer.
          answer(std::nullopt);
          return;
        }
        NotificationCaps caps;
        caps.actions = reply.value().contains(QStringLiteral("actions"));
        caps.bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
        answer(caps);
      },
      kCapabilitiesTimeoutMs);
}

void DBusNotificationServer::Notify(uint32_t replacesId, const NotificationContent& content) {
  QStringList actions;
  // The list is flat, each key followed by its label: with the default action and both answers it
  // holds six strings.
  if (content.defaultAction) actions << ToQString(kDefaultActionKey) << ToQString(kDefaultActionLabel);
  if (content.answerActions) {
    actions << ToQString(kRememberedActionKey) << ToQString(kRememberedActionLabel) << ToQString(kForgotActionKey)
            << ToQString(kForgotActionLabel);
  }
  QVariantMap hints;
  if (content.transient) hints.insert(QStringLiteral("transient"), true);
  // Icon number 0 stands for no picture, and iconFor may be empty.
  if (content.programIcon != 0 && m_iconFor) {
    const NotificationImage image = ImageOf(m_iconFor(content.programIcon));
    if (!image.data.isEmpty()) hints.insert(QStringLiteral("image-data"), QVariant::fromValue(image));
  }

  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  // The arguments must keep the order and types of the Notify method: name, replaced id, icon
  // name, summary, body, actions, hints, expiry. The casts to uint and int make the numbers go out
  // as u and i.
  call << QGuiApplication::applicationDisplayName() << QVariant::fromValue(static_cast<uint>(replacesId))
       << QString::fromStdString(content.iconName) << ToQString(content.summary) << ToQString(content.body)
       << actions << hints << QVariant::fromValue(static_cast<int>(content.expireMs));
  if (!m_bus.isConnected()) {
    // Answered at once, but not from inside the caller's request.
    QMetaObject::invokeMethod(this, [this] { emit NotifyAnswered(false, 0); }, Qt::QueuedConnection);
    return;
  }
  CallWithoutWaiting<uint>(
      m_bus, call, this,
      [this](const QDBusPendingReply<uint>& reply) {
        if (reply.isError()) {
          qCWarning(lcBubbles).noquote() << "the notification server did not show a bubble:"
                                         << DBusErrorText(reply.error());
          // A failed call is reported with id 0, so the receiver should go by the ok flag and not
          // by the id.
          emit NotifyAnswered(false, 0);
        } else {
          // The id the server returned is what later Close calls, ActionInvoked and
          // NotificationClosed refer to.
          emit NotifyAnswered(true, reply.value());
        }
      },
      kNotifyTimeoutMs);
}

void DBusNotificationServer::Close(uint32_t id) {
  if (!m_bus.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
  call << QVariant::fromValue(static_cast<uint>(id));
  // Sent without waiting: the answer tells nothing the program needs.
  const bool sent = m_bus.send(call);
  if (!sent) qCWarning(lcBubbles) << "cannot send CloseNotification:" << m_bus.lastError().message();
  // Once set, the flag stays set: a later failed send must not cancel the destructor's wait for an
  // earlier successful one.
  m_closeSent = sent || m_closeSent;
}

void DBusNotificationServer::OnActionInvoked(uint id, const QString& actionKey) { emit ActionInvoked(id, actionKey); }

// The reason is dropped, so listeners cannot tell a timeout from a dismissal or a
// CloseNotification.
void DBusNotificationServer::OnNotificationClosed(uint id, uint) { emit NotificationClosed(id); }

}  // namespace velmarind
