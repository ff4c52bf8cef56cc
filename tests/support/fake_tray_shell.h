// Recording notification-area shell for tests: keeps every command with a
// copy of the record it was given, and answers from a script (front first)
// or, when the script is empty, with the default answer.
#pragma once

#include <deque>
#include <vector>

#include "tray/tray_shell.h"

namespace velmarind {

class FakeTrayShell final : public ITrayShell {
 public:
  struct Call {
    TrayCommand command;
    NotifyIconData data;
  };

  bool NotifyIcon(TrayCommand command, const NotifyIconData& data) override {
    calls.push_back({command, data});
    if (answers.empty()) return defaultAnswer;
    bool a = answers.front();
    answers.pop_front();
    return a;
  }

  bool BalloonsApartFromIcon() const override { return balloonsApart; }
  std::optional<Rect> IconRect() const override { return iconRect; }

  const Call& Last() const { return calls.back(); }
  void Clear() { calls.clear(); }

  std::vector<Call> calls;
  std::deque<bool> answers;
  bool defaultAnswer = true;
  bool balloonsApart = false;
  std::optional<Rect> iconRect;
};

}  // namespace velmarind
