// Message boxes as QMessageBox: the exact text, the icon, one OK button (or
// Yes and No), captioned with the executable's name unless a caption is given.
#pragma once

#include "platform/message_box.h"

class QWidget;

namespace velmarind {

class QtMessageBox final : public IMessageBox {
 public:
  MessageAnswer Show(TextView text, TextView caption, MessageIcon icon,
                     MessageButtons buttons) override;
  // Parent of the boxes (the active window when none).
  void SetParent(QWidget* parent) { m_parent = parent; }

 private:
  QWidget* m_parent = nullptr;
};

}  // namespace velmarind
