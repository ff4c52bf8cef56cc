// Message boxes as QMessageBox: the exact text, the icon, one OK button (or
// Yes and No), captioned with the executable's name unless a caption is given.
// Each box is centred on its owner (the main dialog), or on the screen while
// the owner is not shown, and is wide enough for its caption.
#pragma once

#include <QPoint>
#include <QSize>

#include "platform/message_box.h"

class QScreen;
class QWidget;

namespace velmarind {

// True when the window is on the screen (neither hidden as a widget nor
// through its native window).
bool ShownOnScreen(const QWidget* window);
// The narrowest a box may be so that the window manager's frame has room
// for its caption (at most nine tenths of the screen's width).
int CaptionWidth(const QWidget* box);
// Top-left corner of a window of the given size centred on owner's frame,
// or on the screen's work area (primary screen if none) when owner is not
// shown.
QPoint CentredTopLeft(QSize size, const QWidget* owner, QScreen* screen);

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
