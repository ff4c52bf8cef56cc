// Recording notification server for tests: keeps every Notify and Close,
// answers the question of its capabilities from a script (front first) or
// with `caps`, at once, or, while `holdCaps` is set, only when the test
// says so (AnswerHeldCaps), as a slow or hung server does.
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

  void AskCapabilities(CapsAnswer answer) override {
    ++capsAsked;
    if (holdCaps) {
      heldCaps.push_back(std::move(answer));
      return;
    }
    answer(NextCaps());
  }
  // Answers the oldest question held back.
  void AnswerHeldCaps() {
    if (heldCaps.empty()) return;
    CapsAnswer answer = std::move(heldCaps.front());
    heldCaps.pop_front();
    answer(NextCaps());
  }
  void Notify(uint32_t replacesId, const NotificationContent& content) override {
    calls.push_back({false, replacesId, content});
  }
  void Close(uint32_t id) override { calls.push_back({true, id, {}}); }

  const Call& Last() const { return calls.back(); }
  std::optional<NotificationCaps> NextCaps() {
    if (capsAnswers.empty()) return caps;
    auto a = capsAnswers.front();
    capsAnswers.pop_front();
    return a;
  }

  std::vector<Call> calls;
  std::optional<NotificationCaps> caps = NotificationCaps{true, true};
  std::deque<std::optional<NotificationCaps>> capsAnswers;
  int capsAsked = 0;
  bool holdCaps = false;
  std::deque<CapsAnswer> heldCaps;
};

}  // namespace velmarind
