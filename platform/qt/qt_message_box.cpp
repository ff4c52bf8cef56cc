#include "platform/qt/qt_message_box.h"

#include <QApplication>
#include <algorithm>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>
#include <QSpacerItem>
#include <QWindow>

#include "platform/qt/qt_text.h"

namespace velmarind {

namespace {

// Room the window manager's frame takes beside the caption: the window icon
// and up to three buttons, with their margins.
constexpr int kCaptionFrameRoom = 150;

// A box placed as the program places its boxes: wide enough for its caption
// and centred on its owner, or on the screen when the owner is not shown.
class PlacedMessageBox final : public QMessageBox {
 public:
  PlacedMessageBox(QWidget* owner, QScreen* screen) : QMessageBox(owner), m_owner(owner), m_screen(screen) {}

  // QMessageBox sizes itself from its layout as it is shown: a spacer as
  // wide as the caption needs keeps it from getting narrower than that.
  // Called last: setting the icon or the buttons lays the box out anew.
  void ReserveCaptionWidth() {
    auto* grid = qobject_cast<QGridLayout*>(layout());
    if (!grid) return;
    grid->addItem(new QSpacerItem(CaptionWidth(this), 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(),
                  0, 1, grid->columnCount());
  }

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    move(CentredTopLeft(size(), m_owner, m_screen));
  }

 private:
  QWidget* m_owner;
  QScreen* m_screen;
};

}  // namespace

bool ShownOnScreen(const QWidget* window) {
  if (!window || !window->isVisible()) return false;
  // A window hidden through its native window stays visible as a widget.
  const QWindow* handle = window->windowHandle();
  return handle == nullptr || handle->isVisible();
}

int CaptionWidth(const QWidget* box) {
  QFont captionFont = box->font();
  captionFont.setBold(true);
  const int wanted = QFontMetrics(captionFont).horizontalAdvance(box->windowTitle()) + kCaptionFrameRoom;
  const QScreen* screen = box->screen();
  return screen ? std::min(wanted, screen->availableGeometry().width() * 9 / 10) : wanted;
}

QPoint CentredTopLeft(QSize size, const QWidget* owner, QScreen* screen) {
  QRect area;
  if (ShownOnScreen(owner)) {
    area = owner->frameGeometry();
  } else {
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) area = screen->availableGeometry();
  }
  return area.center() - QPoint(size.width() / 2, size.height() / 2) + QPoint(1, 1);
}

MessageAnswer QtMessageBox::Show(TextView text, TextView caption, MessageIcon icon,
                                 MessageButtons buttons) {
  QWidget* owner = m_parent ? m_parent : QApplication::activeWindow();
  QScreen* screen = owner ? owner->screen() : nullptr;
  // A box owned by a window that is not on the screen would be placed by
  // it, and the window manager may keep it with its hidden owner.
  if (!ShownOnScreen(owner)) owner = nullptr;
  PlacedMessageBox box(owner, screen);
  QString title = caption.empty() ? QApplication::applicationName() : ToQString(caption);
  box.setWindowTitle(title);
  box.setText(ToQString(text));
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
    box.ReserveCaptionWidth();
    return box.exec() == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
  }
  box.setStandardButtons(QMessageBox::Ok);
  box.ReserveCaptionWidth();
  box.exec();
  return MessageAnswer::Ok;
}

}  // namespace velmarind
