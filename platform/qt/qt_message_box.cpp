#include "platform/qt/qt_message_box.h"

#include <QApplication>
#include <QMessageBox>

namespace velmarind {

MessageAnswer QtMessageBox::Show(TextView text, TextView caption, MessageIcon icon,
                                 MessageButtons buttons) {
  QMessageBox box(m_parent ? m_parent : QApplication::activeWindow());
  QString title = caption.empty() ? QApplication::applicationName() : QString::fromStdU16String(Text(caption));
  box.setWindowTitle(title);
  box.setText(QString::fromStdU16String(Text(text)));
  switch (icon) {
    case MessageIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MessageIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MessageIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MessageIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MessageIcon::Error: box.setIcon(QMessageBox::Critical); break;
  }
  if (buttons == MessageButtons::YesNo) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
  }
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
  return MessageAnswer::Ok;
}

}  // namespace velmarind
