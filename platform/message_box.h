// Message boxes, behind a small interface so that the logic can ask the
// user without a display. main hands a QMessageBox-backed one to the main
// dialog (AppEnvironment), which hands it on; tests hand in a recording
// fake.
#pragma once

#include "core/text.h"

namespace velmarind {

enum class MessageIcon { None, Information, Warning, Question, Error };
enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

class IMessageBox {
 public:
  virtual ~IMessageBox() = default;
  // An empty caption means the application's name (the executable's name).
  virtual MessageAnswer Show(TextView text, TextView caption, MessageIcon icon,
                             MessageButtons buttons) = 0;
};

// Boxes dropped: each answers Ok, or No to a question. For a window given
// no boxes.
class SilentMessageBox final : public IMessageBox {
 public:
  MessageAnswer Show(TextView text, TextView caption, MessageIcon icon, MessageButtons buttons) override;
};

}  // namespace velmarind
