// Recording message box for tests: keeps every box shown and answers from a
// script (Yes/No boxes) or Ok.
#pragma once

#include <deque>
#include <vector>

#include "platform/message_box.h"

namespace velmarind {

class FakeMessageBox final : public IMessageBox {
 public:
  struct Shown {
    Text text;
    Text caption;
    MessageIcon icon;
    MessageButtons buttons;
  };
  MessageAnswer Show(TextView text, TextView caption, MessageIcon icon,
                     MessageButtons buttons) override {
    shown.push_back({Text(text), Text(caption), icon, buttons});
    if (buttons == MessageButtons::Ok) return MessageAnswer::Ok;
    if (answers.empty()) return MessageAnswer::No;
    MessageAnswer a = answers.front();
    answers.pop_front();
    return a;
  }

  std::vector<Shown> shown;
  std::deque<MessageAnswer> answers;
};

}  // namespace velmarind
