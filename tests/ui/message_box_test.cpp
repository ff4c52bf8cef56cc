// Message boxes offscreen: where they go, how wide they get, and Qt's own
// texts in Chinese.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <memory>

#include "platform/qt/qt_message_box.h"
#include "platform/qt/qt_translation.h"
#include "platform/qt/window_visibility.h"

namespace velmarind {
namespace {

// Runs real Qt widgets through the helpers that translate Qt's texts and that place and size
// message boxes. The translation is installed before the box and edit are built, because Qt looks
// up their texts as buttons and menu entries are created. The placement test takes one owner from
// shown to hidden, so its steps depend on their order. Caption widths are checked against font
// metrics and the screen.
TEST(QtTranslation, QtsOwnTextsAreChinese) {
  ASSERT_TRUE(InstallQtTranslation()) << "qt6-translations-l10n is not installed";
  EXPECT_TRUE(InstallQtTranslation());  // once is enough
  QMessageBox box;
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok);
  EXPECT_TRUE(box.button(QMessageBox::Yes)->text().contains(QStringLiteral("是"))) << box.button(QMessageBox::Yes)->text().toStdString();
  EXPECT_TRUE(box.button(QMessageBox::No)->text().contains(QStringLiteral("否")));
  EXPECT_TRUE(box.button(QMessageBox::Ok)->text().contains(QStringLiteral("确定")));
  // The edits' context menu: Undo, Redo, Cut, Copy, Paste, Delete, Select All.
  QLineEdit edit;
  // The caller owns this menu; declared after the edit, it is destroyed first, so the edit never
  // deletes it again as a child.
  std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  int texts = 0;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) continue;
    ++texts;
    const QString t = a->text();
    // "Cu&t" carries its mnemonic mark inside the word, so a plain "Cut" would never match the
    // English text.
    for (const char* english : {"Undo", "Redo", "Cu&t", "Copy", "Paste", "Delete", "Select All"})
      EXPECT_FALSE(t.contains(QLatin1String(english))) << t.toStdString();
  }
  // Without this count an empty menu would pass the loop unchecked.
  EXPECT_GE(texts, 7);
}

TEST(MessageBoxPlace, CentredOnTheOwnerWhenShownElseOnTheScreen) {
  QDialog owner;
  owner.setGeometry(40, 50, 300, 200);
  owner.show();
  ASSERT_TRUE(ShownOnScreen(&owner));
  const QSize box(120, 80);
  const QPoint onOwner = CentredTopLeft(box, &owner, owner.screen());
  // One pixel of slack for integer rounding: a frame spanning x 40 to 339 has center() 189, while
  // its true middle is 190.
  EXPECT_LE(std::abs(onOwner.x() + box.width() / 2 - owner.frameGeometry().center().x()), 1);
  EXPECT_LE(std::abs(onOwner.y() + box.height() / 2 - owner.frameGeometry().center().y()), 1);

  // Hidden through its native window (the way the dialog goes to the tray),
  // or never shown: the screen's work area.
  HideKeepingModalRun(&owner);
  EXPECT_FALSE(ShownOnScreen(&owner));
  const QRect area = owner.screen()->availableGeometry();
  // Both the hidden owner and no owner must give the same place.
  for (const QWidget* o : {static_cast<const QWidget*>(&owner), static_cast<const QWidget*>(nullptr)}) {
    const QPoint onScreen = CentredTopLeft(box, o, nullptr);
    EXPECT_LE(std::abs(onScreen.x() + box.width() / 2 - area.center().x()), 1);
    EXPECT_LE(std::abs(onScreen.y() + box.height() / 2 - area.center().y()), 1);
  }
}

TEST(MessageBoxPlace, WideEnoughForTheCaption) {
  QMessageBox box;
  // Measured in bold, which takes at least the room of a caption drawn in bold.
  QFont bold = box.font();
  bold.setBold(true);
  for (const QString& caption : {QStringLiteral("缺少文件!"), QStringLiteral("velmarind"),
                                 QStringLiteral("一个相当长的标题，比正文长得多的标题文字")}) {
    box.setWindowTitle(caption);
    EXPECT_GT(CaptionWidth(&box), QFontMetrics(bold).horizontalAdvance(caption) + 100) << caption.toStdString();
  }
  // Here the cap matters: a 2000-letter caption must not push the box past the work area.
  box.setWindowTitle(QString(2000, QLatin1Char('W')));
  EXPECT_LE(CaptionWidth(&box), box.screen()->availableGeometry().width());
}

}  // namespace
}  // namespace velmarind
