// The main dialog's narrow edits show a long value from its start.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include "app/qt/velmarind_dlg.h"
#include "review/batch.h"
#include "support/test_support.h"
#include "support/fake_tray_shell.h"
#include "ui/start_dialog.h"
#include "words/levels.h"
#include "words/word_list.h"

namespace velmarind {
namespace {

TEST(NarrowEdits, ALongValueShowsFromItsStart) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir.path() / "xdg");
  setenv("XDG_CONFIG_DIRS", (dir.path() / "xdg").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir.path() / "home-config").c_str(), 1);
  testing::WriteBytes(dir.path() / "dat/Velmarind.ini",
                      "[Setting]\nTime1=4294967295\nTime2=4294967295\nMaxWord=4294967295\nAutoRun=0\n");
  FakeTrayShell shell;
  AppEnvironment env;
  env.executable = dir.path() / "velmarind";
  env.folder.root = dir.path();
  env.trayShell = &shell;
  env.enableBossKey = false;
  {
    CVelmarindDlg dlg(env);
    ASSERT_TRUE(testing::StartDialog(dlg));
    dlg.show();
    QApplication::processEvents();
    for (int id : {CVelmarindDlg::IDC_TIME1, CVelmarindDlg::IDC_TIME2, CVelmarindDlg::IDC_MAXWORD}) {
      auto* edit = qobject_cast<QLineEdit*>(dlg.Control(id));
      ASSERT_NE(edit, nullptr);
      EXPECT_EQ(edit->text(), QStringLiteral("4294967295")) << id;
      // The value is wider than the two time edits (about as wide as the
      // batch edit): the start shows when the caret stands at the left edge.
      if (id != CVelmarindDlg::IDC_MAXWORD) {
        ASSERT_GT(edit->fontMetrics().horizontalAdvance(edit->text()), edit->width()) << id;
      }
      EXPECT_EQ(edit->cursorPosition(), 0) << id;
      EXPECT_LT(edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x(), edit->width() / 3) << id;
    }
  }
}

}  // namespace
}  // namespace velmarind
