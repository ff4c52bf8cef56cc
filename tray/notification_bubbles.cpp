/*
 * Turns balloon records into desktop notifications, with at most one bubble on screen and one
 * request parked. Show and Close both go through Run, which acts at once or, while the server owes
 * an answer, parks the request in m_waiting. OnCapabilities and OnNotifyReply clear their flag
 * first and then send what is parked, so each Notify needs its OnNotifyReply before later requests
 * can move.
 */
#include "tray/notification_bubbles.h"

#include <limits>

namespace velmarind {

BubbleRoad ChooseBubbleRoad(bool sessionBusConnected, bool watcherOnBus, bool hostRegistered) {
  if (sessionBusConnected && watcherOnBus && hostRegistered) return BubbleRoad::DesktopNotification;
  return BubbleRoad::TrayBalloon;
}

IconMoment ChooseIconMoment(bool dbusHost, bool x11Host, bool graceDue, bool graceOver) {
  if (dbusHost) return IconMoment::Now;
  if (!x11Host) return IconMoment::NoHost;
  if (graceDue && !graceOver) return IconMoment::Wait;
  return IconMoment::Now;
}

// One pass over the input, so the ampersands it writes are not escaped again: "a<b&c" becomes
// "a&lt;b&amp;c".
Text EscapeMarkup(TextView text) {
  Text out;
  out.reserve(text.size());
  for (char16_t c : text) {
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      default: out += c; break;
    }
  }
  return out;
}

NotificationContent ComposeNotification(const NotifyIconData& data, const NotificationCaps& caps) {
  NotificationContent n;
  n.summary = Text(FieldView(data.szInfoTitle));
  const TextView text = FieldView(data.szInfo);
  n.body = caps.bodyMarkup ? EscapeMarkup(text) : Text(text);
  switch (data.dwInfoFlags) {
    case 1: n.iconName = "dialog-information"; break;
    case 2: n.iconName = "dialog-warning"; break;
    case 3: n.iconName = "dialog-error"; break;
    default: break;
  }
  n.programIcon = data.hIcon;
  const uint32_t ms = BalloonShownMs(data.uTimeout);
  // The field is signed, so a larger timeout is capped rather than turned negative: 3000000000
  // becomes 2147483647.
  constexpr auto kMax = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
  n.expireMs = static_cast<int32_t>(ms > kMax ? kMax : ms);
  return n;
}

void NotificationBubbles::Show(const NotifyIconData& data, bool answers) {
  Request r;
  r.close = data.szInfo[0] == 0;
  r.data = data;
  r.answers = answers;
  Run(r);
}

void NotificationBubbles::Close() { Run(Request{true, {}, false}); }

void NotificationBubbles::Run(const Request& request) {
  // A close waits too, since the id of a bubble still being sent is known only from its reply.
  if (m_awaitingReply || m_askingCaps) {
    m_waiting = request;  // a later request replaces one that waits
    return;
  }
  if (request.close) {
    if (m_id == 0) return;
    m_server.Close(m_id);
    m_id = 0;
    return;
  }
  if (!m_caps) {
    // Asked once per server, before its first bubble; a failed question is
    // asked again with the next bubble. The bubble waits for the answer.
    m_askingCaps = true;
    // Parked before the question is asked, because the answer may come inside the call and
    // OnCapabilities looks for the bubble here.
    m_waiting = request;
    std::weak_ptr<int> token = m_capsToken;
    m_server.AskCapabilities([this, token](std::optional<NotificationCaps> caps) {
      if (!token.expired()) OnCapabilities(caps);
    });
    return;
  }
  NotificationContent content = ComposeNotification(request.data, *m_caps);
  // Answers need a server that shows actions; elsewhere the click and the
  // repeat give them.
  content.answerActions = request.answers && m_caps->actions;
  // Set before the call: OnNotifyReply ignores a reply that finds this flag false.
  m_awaitingReply = true;
  m_server.Notify(m_id, content);
}

void NotificationBubbles::OnCapabilities(std::optional<NotificationCaps> caps) {
  if (!m_askingCaps) return;
  m_askingCaps = false;
  m_caps = caps;
  if (!m_waiting) return;
  // Copied out and cleared first, because Run may park a request in the same place.
  const Request next = *m_waiting;
  m_waiting.reset();
  // With no capabilities, Run would ask again at once and could loop, so a bubble is then sent
  // directly below.
  if (next.close || m_caps) {
    Run(next);
    return;
  }
  // Not answered: this bubble goes out as plain text all the same.
  const NotificationContent content = ComposeNotification(next.data, NotificationCaps{});
  m_awaitingReply = true;
  m_server.Notify(m_id, content);
}

void NotificationBubbles::OnNotifyReply(bool ok, uint32_t id) {
  if (!m_awaitingReply) return;
  m_awaitingReply = false;
  // On failure the old id stays, and the next bubble replaces that notification.
  if (ok) m_id = id;
  RunWaiting();
}

void NotificationBubbles::RunWaiting() {
  if (!m_waiting) return;
  const Request next = *m_waiting;
  m_waiting.reset();
  Run(next);
}

void NotificationBubbles::OnNotificationClosed(uint32_t id) {
  if (id != 0 && id == m_id) m_id = 0;
}

bool NotificationBubbles::OnActionInvoked(uint32_t id, std::u16string_view actionKey) const {
  return ActionOf(id, actionKey) == BubbleAction::Click;
}

BubbleAction NotificationBubbles::ActionOf(uint32_t id, std::u16string_view actionKey) const {
  if (id == 0 || id != m_id) return BubbleAction::None;
  if (actionKey == kDefaultActionKey) return BubbleAction::Click;
  if (actionKey == kRememberedActionKey) return BubbleAction::Remembered;
  if (actionKey == kForgotActionKey) return BubbleAction::Forgot;
  return BubbleAction::None;
}

void NotificationBubbles::OnServerChanged() {
  m_id = 0;
  m_caps.reset();
  if (m_askingCaps) {
    // The old server's answer no longer counts: the new one is asked.
    m_askingCaps = false;
    // The old callback holds only a weak reference, so a new token expires it and a late answer is
    // dropped.
    m_capsToken = std::make_shared<int>(0);
    RunWaiting();
  }
}

}  // namespace velmarind
