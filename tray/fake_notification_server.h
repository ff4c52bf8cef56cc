// Recording notification server for tests: keeps every Notify and Close,
// answers Capabilities from a script (front first) or with `caps`.
#pragma once

#include <deque>
#include <optional>
#include <vector>

#include "tray/notification_bubbles.h"

namespace velmarind {

class FakeNotificationServer final : public INotificationServer {
 public:
  struct Call {
    bool close = false;
    uint32_t id = 0;  // replaces_id of a Notify, the id of a Close
    NotificationContent content;
  };

  std::optional<NotificationCaps> Capabilities() override {
    ++capsAsked;
    if (capsAnswers.empty()) return caps;
    auto a = capsAnswers.front();
    capsAnswers.pop_front();
    return a;
  }
  void Notify(uint32_t replacesId, const NotificationContent& content) override {
    calls.push_back({false, replacesId, content});
  }
  void Close(uint32_t id) override { calls.push_back({true, id, {}}); }

  const Call& Last() const { return calls.back(); }

  std::vector<Call> calls;
  std::optional<NotificationCaps> caps = NotificationCaps{true, true};
  std::deque<std::optional<NotificationCaps>> capsAnswers;
  int capsAsked = 0;
};

}  // namespace velmarind
