// Bubbles as desktop notifications, for a tray that has no balloons of its
// own (an icon on the D-Bus StatusNotifierItem tray): which road the bubbles
// take, what a notification of a bubble holds, and the one notification of
// the program on screen, which each new bubble replaces. Plain logic over a
// small notification-server interface; the D-Bus calls live in
// tray/qt/dbus_notifications.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/text.h"
#include "tray/tray_shell.h"

namespace velmarind {

// Where the icon lives, and with it where the bubbles go.
enum class BubbleRoad {
  TrayBalloon,          // an X11 tray window: balloons over the icon
  DesktopNotification,  // the D-Bus tray: desktop notifications
};

// The D-Bus tray is used when a StatusNotifierWatcher is on the session bus
// and says that a host shows its items; anything less leaves the X11 tray.
BubbleRoad ChooseBubbleRoad(bool sessionBusConnected, bool watcherOnBus, bool hostRegistered);

// Whether the icon may be made now. The toolkit fixes the icon's road (the
// D-Bus tray or an X11 tray window) when it is first asked, for the life of
// the process, so the icon waits for a host. A panel that offers both roads
// may take the X11 tray a moment before its StatusNotifierWatcher says that
// a host shows items: an X11 tray that came while the program waited for a
// host, or a watcher on the bus without a host yet, gets a short grace
// (graceDue) before the X11 tray is taken. A host on the D-Bus tray is
// taken at once.
enum class IconMoment { NoHost, Wait, Now };
IconMoment ChooseIconMoment(bool dbusHost, bool x11Host, bool graceDue, bool graceOver);

// What the notification server says it can do (its capabilities).
struct NotificationCaps {
  bool actions = false;     // "actions": it reports a click on a notification
  bool bodyMarkup = false;  // "body-markup": the body is read as markup
  bool operator==(const NotificationCaps&) const = default;
};

// The key of the action that a click on the notification invokes.
inline constexpr std::u16string_view kDefaultActionKey = u"default";
// The label some servers show for it.
inline constexpr std::u16string_view kDefaultActionLabel = u"已掌握";
// The two answers a review bubble carries where the server shows actions:
// still known, and forgotten.
inline constexpr std::u16string_view kRememberedActionKey = u"remembered";
inline constexpr std::u16string_view kRememberedActionLabel = u"记得";
inline constexpr std::u16string_view kForgotActionKey = u"forgot";
inline constexpr std::u16string_view kForgotActionLabel = u"忘了";

// What an invoked action on our bubble means.
enum class BubbleAction { None, Click, Remembered, Forgot };

// One notification as the server is asked to show it.
struct NotificationContent {
  Text summary;             // the balloon's title, plain text
  Text body;                // the balloon's text, escaped where the server reads markup
  std::string iconName;     // the themed icon of the balloon kind; empty for none
  uint32_t programIcon = 0; // the resource number of the program's icon, shown as the image
  int32_t expireMs = 0;     // how long it stays
  bool transient = true;    // not kept in the server's history
  bool defaultAction = true;
  bool answerActions = false;  // "记得" and "忘了" besides the default action
  bool operator==(const NotificationContent&) const = default;
};

// The text with &, < and > written as the markup's entities.
Text EscapeMarkup(TextView text);

// The notification of a balloon record: its title and text, the themed
// icon of its kind (1 information, 2 warning, 3 error), its timeout (a zero
// timeout is the shortest balloon time, ten seconds).
NotificationContent ComposeNotification(const NotifyIconData& data, const NotificationCaps& caps);

// The calls made to the notification server. None of them waits for the
// server, which may be slow or hung: Notify answers later, through
// NotificationBubbles::OnNotifyReply, and the capabilities through the
// callback given (at once or later; nothing when the server could not be
// asked).
class INotificationServer {
 public:
  using CapsAnswer = std::function<void(std::optional<NotificationCaps>)>;
  virtual ~INotificationServer() = default;
  virtual void AskCapabilities(CapsAnswer answer) = 0;
  virtual void Notify(uint32_t replacesId, const NotificationContent& content) = 0;
  virtual void Close(uint32_t id) = 0;
};

// The program's one bubble among the desktop's notifications. A new bubble
// replaces the one on screen; an empty one closes it. While the server has
// not yet answered a Notify, or the question of its capabilities (asked
// before the first bubble to each server), later requests wait and only the
// last of them is sent once the answer is there, so that it can replace the
// right one.
class NotificationBubbles {
 public:
  explicit NotificationBubbles(INotificationServer& server) : m_server(server) {}

  // A balloon record: shows its text (NIF_INFO with text), or closes the
  // bubble when the text is empty. With answers, and a server that shows
  // actions, the bubble carries "记得" and "忘了" too (a review's bubble).
  void Show(const NotifyIconData& data, bool answers = false);
  // Takes the bubble away (the icon is deleted).
  void Close();

  // The server's answer to the last Notify: the notification's id, or a
  // failure (the bubble on screen, if any, stays the one to replace).
  void OnNotifyReply(bool ok, uint32_t id);
  // The server closed a notification (timed out, closed by the user...).
  void OnNotificationClosed(uint32_t id);
  // An action was invoked on a notification; true when it is the click on
  // our bubble (its default action).
  bool OnActionInvoked(uint32_t id, std::u16string_view actionKey) const;
  // What an action invoked on a notification means: nothing (another
  // notification, an unknown key), the click, or one of the two answers.
  BubbleAction ActionOf(uint32_t id, std::u16string_view actionKey) const;
  // Another server took over the notifications: the old ids mean nothing to
  // it and its capabilities are asked again.
  void OnServerChanged();

  // The id of our notification on screen; 0 for none.
  uint32_t CurrentId() const { return m_id; }
  bool AwaitingReply() const { return m_awaitingReply || m_askingCaps; }
  // The capabilities last read from the server.
  std::optional<NotificationCaps> Caps() const { return m_caps; }

 private:
  struct Request {
    bool close = false;
    NotifyIconData data;
    bool answers = false;
  };
  void Run(const Request& request);
  void OnCapabilities(std::optional<NotificationCaps> caps);
  void RunWaiting();

  INotificationServer& m_server;
  uint32_t m_id = 0;
  bool m_awaitingReply = false;
  bool m_askingCaps = false;
  std::optional<Request> m_waiting;
  std::optional<NotificationCaps> m_caps;
  // The answer to a question asked of an earlier server, or after this
  // object is gone, finds its token expired.
  std::shared_ptr<int> m_capsToken = std::make_shared<int>(0);
};

}  // namespace velmarind
