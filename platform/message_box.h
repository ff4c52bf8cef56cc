// Message boxes, behind a small interface so that the logic can ask the
// user without a display. The Qt program installs a QMessageBox-backed
// implementation; tests install a recording fake.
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

// The program-wide message box service. Without one installed, boxes are
// dropped and answer Ok / No.
IMessageBox& MessageBoxes();
void SetMessageBoxes(IMessageBox* service);

}  // namespace velmarind
