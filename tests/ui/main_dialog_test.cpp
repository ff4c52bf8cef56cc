// The main dialog offscreen: its controls from template 102, the tab order,
// the edits' exchange, the start-up and the shutdown orders as seen in the
// files they leave.
#include <gtest/gtest.h>

#include <QFile>
#include <QApplication>
#include <algorithm>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/dialog_state.h"
#include "core/codec.h"
#include "core/files.h"
#include "app/qt/velmarind_dlg.h"
#include "platform/autostart.h"
#include "support/fake_message_box.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/log.h"
#include "review/batch.h"
#include "support/fake_speaker.h"
#include "support/test_support.h"
#include "support/fake_tray_shell.h"
#include "ui/log_capture.h"
#include "ui/start_dialog.h"
#include "ui/ui_wait.h"
#include "words/levels.h"
#include "words/progress.h"
#include "words/word_list.h"

namespace velmarind {
namespace {

using testing::TempDir;
using testing::Utf16LeWithBom;
using testing::WriteBytes;

class MainDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.executable = dir.path() / "velmarind";
    env.folder.root = dir.path();
    env.trayShell = &shell;
    env.messageBoxes = &boxes;
    env.enableBossKey = false;
    // Keep the run-at-log-on entry inside the test folder.
    std::filesystem::create_directories(dir.path() / "xdg");
    setenv("XDG_CONFIG_DIRS", (dir.path() / "xdg").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir.path() / "home-config").c_str(), 1);
  }
  void WriteSettings(const std::string& ini) { WriteBytes(dir.path() / "dat/Velmarind.ini", ini); }
  std::string Settings() { return testing::ReadBytes(dir.path() / "dat/Velmarind.ini"); }

  // Members are destroyed in reverse order. The folder comes first and so outlives the rest, and
  // shell stands before env, which keeps a pointer to it.
  TempDir dir;
  FakeTrayShell shell;
  FakeMessageBox boxes;
  AppEnvironment env;
};

// Needs neither settings nor OnInitDialog: the constructor alone has to create and place the
// controls.
TEST_F(MainDialogTest, ControlsSitWhereTheTemplatePutsThem) {
  CVelmarindDlg dlg(env);
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Tobrelunv1.3"));
  // Dialog units scale with the font, so the expected pixels are worked out from the dialog's own
  // font. Fixed pixel numbers would hold on one machine's fonts and fail on another's.
  DialogUnits du(dlg.font());
  EXPECT_EQ(dlg.size(), QSize(du.X(237), du.Y(217)));
  struct Expect {
    int id;
    int x, y, w, h;
  };
  // A sample of the controls, in dialog units. For example, {1000, 58, 44, 17, 14} expects control
  // 1000 at x 58, y 44, 17 units wide and 14 high; du.Map turns these into the pixel rectangle
  // that is compared with geometry().
  for (Expect e : {Expect{1, 92, 191, 50, 18}, Expect{1000, 58, 44, 17, 14}, Expect{1001, 59, 61, 31, 10},
                   Expect{1011, 169, 6, 64, 10}, Expect{1013, 179, 133, 50, 18}, Expect{1017, 10, 137, 144, 8},
                   Expect{1019, 97, 45, 39, 14}, Expect{1027, 91, 31, 52, 82}, Expect{1028, 188, 117, 48, 10}}) {
    QWidget* w = dlg.Control(e.id);
    // Stops at a missing control, since the next line would call geometry() through a null
    // pointer.
    ASSERT_NE(w, nullptr) << e.id;
    EXPECT_EQ(w->geometry(), du.Map(e.x, e.y, e.w, e.h)) << e.id;
  }
  // isHidden tells whether the widget itself was hidden. The dialog is not shown in this test, so
  // isVisible would be false for its other controls too and would prove nothing.
  EXPECT_TRUE(dlg.Control(2)->isHidden());
  EXPECT_EQ(qobject_cast<QCheckBox*>(dlg.Control(1011))->text(), QStringLiteral("分两部分显示"));
  EXPECT_EQ(dlg.Control(1013)->accessibleName(), QStringLiteral("退出"));
  EXPECT_TRUE(qobject_cast<QPushButton*>(dlg.Control(1))->isDefault());
  EXPECT_FALSE(qobject_cast<QPushButton*>(dlg.Control(1))->icon().isNull());
  auto* combo = qobject_cast<QComboBox*>(dlg.Control(1015));
  ASSERT_NE(combo, nullptr);
  EXPECT_TRUE(combo->isEditable());
  // The empty name matches whichever label comes first, and the option keeps the search to the
  // dialog's direct children, so a label inside another widget cannot be picked up. That one label
  // stands for the text colour of the template.
  QLabel* label = dlg.findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(128, 0, 255));
}

// A control the code asks for by an id the template lacks, or of another
// kind, is a fault of the program: it stops at once instead of quietly
// doing nothing.
TEST_F(MainDialogTest, AControlIdTheTemplateLacksStopsTheProgram) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  CVelmarindDlg dlg(env);
  EXPECT_DEATH(dlg.IsChecked(4242), "no control 4242");
  EXPECT_DEATH(dlg.SetChecked(CVelmarindDlg::IDC_STATUS, true), "no control 1017");  // a label
  dlg.SetChecked(CVelmarindDlg::IDC_P1_NOTE, true);
  EXPECT_TRUE(dlg.IsChecked(CVelmarindDlg::IDC_P1_NOTE));
}

TEST_F(MainDialogTest, TabOrderFollowsTheTemplate) {
  CVelmarindDlg dlg(env);
  // The order is the template's and not that of the numbers: 1002 comes after 1004, and 1007 after
  // 1009. With 19 controls listed, the walk takes 18 steps from control 1.
  const int order[] = {1, 1000, 1001, 1003, 1004, 1002, 1011, 1006, 1008, 1009, 1007, 1012, 1013, 1015, 1014, 1016, 1018, 1019, 1028};
  QWidget* w = dlg.Control(1);
  for (size_t i = 1; i < std::size(order); ++i) {
    // The focus chain is a ring, so the skipping below ends at the latest when it comes round to a
    // control that counts; a misplaced control shows up as a wrong number and not as an endless
    // loop. A widget without the ctrlId property reads as 0 there, because an invalid QVariant
    // converts to 0.
    QWidget* next = w->nextInFocusChain();
    // Skip the hidden button, the labels and group boxes, and the combo box's own line edit.
    while (next && (next->focusPolicy() == Qt::NoFocus || next->property("ctrlId").toInt() == 0 ||
                    next->property("ctrlId").toInt() == 2))
      next = next->nextInFocusChain();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->property("ctrlId").toInt(), order[i]) << "after " << order[i - 1];
    w = next;
  }
}

// One row of the exchange test: time1, time2 and maxWord are typed into edits 1000, 1014 and 1019.
// failedId and message are read just when ok is false, which is why the accepted rows carry 0 and
// an empty text.
struct ExchangeCase {
  const char* name;
  const char* time1;
  const char* time2;
  const char* maxWord;
  bool ok;
  int failedId;
  const char16_t* message;
};

// GoogleTest finds this by the type's namespace and uses it in failure messages; without it a row
// would be printed as raw bytes. It has to stay in the same namespace as ExchangeCase.
void PrintTo(const ExchangeCase& c, std::ostream* os) { *os << c.name; }

// MainDialogTest already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring a second Test base and make the class ambiguous.
class ExchangeTest : public MainDialogTest, public ::testing::WithParamInterface<ExchangeCase> {};

TEST_P(ExchangeTest, ReadsTheEditsOrWarnsOnTheFirstBadOne) {
  const ExchangeCase& c = GetParam();
  CVelmarindDlg dlg(env);
  dlg.show();
  qobject_cast<QLineEdit*>(dlg.Control(1000))->setText(QString::fromUtf8(c.time1));
  qobject_cast<QLineEdit*>(dlg.Control(1014))->setText(QString::fromUtf8(c.time2));
  qobject_cast<QLineEdit*>(dlg.Control(1019))->setText(QString::fromUtf8(c.maxWord));
  // UpdateData(true) goes from the edits to the dialog's fields. Its result is the contract under
  // test: true with no box, or false with one box and the bad edit selected.
  EXPECT_EQ(dlg.UpdateData(true), c.ok);
  if (c.ok) {
    EXPECT_TRUE(boxes.shown.empty());
    return;
  }
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, Text(c.message));
  EXPECT_EQ(boxes.shown[0].icon, MessageIcon::Warning);
  auto* failed = qobject_cast<QLineEdit*>(dlg.Control(c.failedId));
  // Selecting the whole text lets the user type over the bad value at once. In the EmptyTime1 row
  // both sides are empty, so there the comparison holds without a selection.
  EXPECT_EQ(failed->selectedText(), failed->text());
}

// The rows sit on the edges of the rules. " 12abc" passes because a leading blank is skipped and
// the digits before the letters count, while "abc" has no digit to start with. For MaxWord,
// 1000000 is accepted and 1000001 and 0 are refused. A failing row spoils a single edit, so the
// expected box can be tied to it. The names become parts of the test names and may hold just
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Edits, ExchangeTest,
    ::testing::Values(
        ExchangeCase{"LeadingDigitsAndNegativeTime2Accepted", " 12abc", "-1", "30", true, 0, u""},
        ExchangeCase{"EmptyTime1", "", "5", "30", false, 1000, u"请输入一个正整数。"},
        ExchangeCase{"LettersInTime2", "5", "abc", "30", false, 1014, u"请输入一个正整数。"},
        ExchangeCase{"MaxWordZero", "5", "5", "0", false, 1019, u"请输入一个在 1 和 1000000 之间的整数。"},
        ExchangeCase{"MaxWordAboveTheRange", "5", "5", "1000001", false, 1019,
                     u"请输入一个在 1 和 1000000 之间的整数。"},
        ExchangeCase{"ZeroTimesAndTheLargestMaxWord", "0", "0", "1000000", true, 0, u""}),
    [](const ::testing::TestParamInfo<ExchangeCase>& row) { return std::string(row.param.name); });

// A scrambled word file with a bad trailer: the reader reports it, the
// dialog shows "缺少文件!" once as the level loads, and the level has no
// entries.
TEST_F(MainDialogTest, ABadScrambledLevelShowsTheMissingFileBox) {
  WriteSettings(
      "[Setting]\nAutoRun=0\nCurWord=2\n"
      "[Word]\nCount=2\nWA1=日语一\nWB1=ja.txt\nWA2=英语四级\nWB2=en.dat\n");
  WriteBytes(dir.path() / "dat/ja.txt", Utf16LeWithBom(u"1\t猫\tねこ\tcat\n"));
  WriteBytes(dir.path() / "dat/en.dat", Utf16LeWithBom(u"1\tcat\n"));  // plain bytes, no trailer
  CVelmarindDlg dlg(env);
  ASSERT_TRUE(testing::StartDialog(dlg));
  EXPECT_EQ(dlg.Words().g_nCurLevel, 1);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, u"缺少文件!");
  EXPECT_EQ(boxes.shown[0].caption, u"缺少文件!");
  EXPECT_EQ(boxes.shown[0].icon, MessageIcon::None);
  EXPECT_EQ(boxes.shown[0].buttons, MessageButtons::Ok);
  EXPECT_TRUE(dlg.Words().g_listWords.empty());
}

TEST_F(MainDialogTest, StartUpReadsSettingsLevelsAndFlags) {
  WriteSettings(
      "[Setting]\nTime1=7\nTime2=9\nMaxWord=2\nAutoRun=0\nFlag1=3\nFlag2=0\nCurWord=2\n"
      "[Word]\nCount=2\nWA1=日语一\nWB1=ja.txt\nWA2=英语四级\nWB2=en.txt\n");
  WriteBytes(dir.path() / "dat/en.txt", Utf16LeWithBom(u"1\tcat\t/kæt/\t猫\tn.\n2\tdog\t/dɒɡ/\t狗\tn.\n3\tsun\t/sʌn/\t太阳\tn.\n"));
  WriteBytes(dir.path() / "dat/WordK2.dat", std::string("\0\0\0\0\1\0\0\0\0\0\0\0\0\0\0\0", 16));
  CVelmarindDlg dlg(env);
  ASSERT_TRUE(testing::StartDialog(dlg));
  EXPECT_EQ(dlg.GetSession().Numbers().time1, 7u);
  EXPECT_EQ(qobject_cast<QLineEdit*>(dlg.Control(1014))->text(), QStringLiteral("9"));
  EXPECT_EQ(dlg.Words().g_nLevelCount, 2);
  EXPECT_EQ(dlg.Words().g_nCurLevel, 1);
  EXPECT_EQ(dlg.Words().g_listWords.size(), 3u);
  EXPECT_EQ(dlg.CurrentBatch().g_listPending.size(), 2u);  // MaxWord 2 of the two not mastered
  EXPECT_EQ(qobject_cast<QLabel*>(dlg.Control(1017))->text(), QStringLiteral("你已掌握单词数:1   还剩下:2"));
  EXPECT_EQ(qobject_cast<QCheckBox*>(dlg.Control(1001))->text(), QStringLiteral("英文"));
  EXPECT_EQ(qobject_cast<QCheckBox*>(dlg.Control(1008))->text(), QStringLiteral("音标"));
  EXPECT_TRUE(dlg.IsChecked(1011));
  EXPECT_TRUE(dlg.IsChecked(1001));
  EXPECT_TRUE(dlg.Control(1006)->isEnabled());
  ASSERT_FALSE(shell.calls.empty());
  EXPECT_EQ(shell.calls[0].command, TrayCommand::Add);
  EXPECT_EQ(FieldView(shell.calls[0].data.szTip), TextView(u"Tobrelun"));
}

TEST_F(MainDialogTest, ExitStoresSettingsInOrderAndEveryProgressFile) {
  WriteSettings("[Setting]\nAutoRun=0\nCurWord=1\n[Word]\nCount=2\nWA1=a\nWB1=a.txt\nWA2=b\nWB2=b.txt\n");
  WriteBytes(dir.path() / "dat/a.txt", Utf16LeWithBom(u"1\tx\ty\n2\tz\tw\n"));
  WriteBytes(dir.path() / "dat/WordK2.dat", std::string("\0\0\0\0\1\0\0\0", 8));
  CVelmarindDlg dlg(env);
  ASSERT_TRUE(testing::StartDialog(dlg));
  dlg.SetChecked(1011, true);
  dlg.SetChecked(1009, true);
  dlg.OnExit();
  const std::string ini = Settings();
  const size_t f1 = ini.find("Flag1=1"), f2 = ini.find("Flag2=16"), cw = ini.find("CurWord=1"),
               t1 = ini.find("Time1=5"), t2 = ini.find("Time2=5"), mw = ini.find("MaxWord=30");
  ASSERT_NE(f1, std::string::npos) << ini;
  ASSERT_NE(f2, std::string::npos) << ini;
  ASSERT_NE(cw, std::string::npos) << ini;
  ASSERT_NE(t1, std::string::npos) << ini;
  ASSERT_NE(t2, std::string::npos) << ini;
  ASSERT_NE(mw, std::string::npos) << ini;
  // New keys are appended to [Setting] in the order they were first written.
  EXPECT_LT(f1, f2);
  EXPECT_LT(f2, t1);
  EXPECT_LT(t1, t2);
  EXPECT_LT(t2, mw);
  EXPECT_EQ(shell.Last().command, TrayCommand::Delete);
  // Level 2's progress is written back; level 1 had none and stays without.
  EXPECT_EQ(testing::ReadBytes(dir.path() / "dat/WordK2.dat"), std::string("\0\0\0\0\1\0\0\0", 8));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "dat/WordK1.dat"));
  EXPECT_FALSE(dlg.Words().g_pFlags[1].has_value());
}

TEST_F(MainDialogTest, ExitTellsWhenProgressOrSettingsCouldNotBeSavedAndWhy) {
  // what goes wrong at exit -> the cause 退出 names before ending ("" none)
  struct Case {
    const char* name;
    WriteStep step;
    int error;
    std::function<void(const std::filesystem::path& settings)> spoil;
    const char16_t* cause;
  } cases[] = {
      {"all saved", WriteStep::kNone, 0, nullptr, nullptr},
      {"disk full", WriteStep::kWrite, ENOSPC, nullptr, u"磁盘已满"},
      {"read-only disk", WriteStep::kOpenTemporary, EROFS, nullptr, u"磁盘只读"},
      {"a folder in place of the settings file", WriteStep::kNone, 0,
       [](const std::filesystem::path& p) {
         std::filesystem::remove(p);
         std::filesystem::create_directories(p);
       },
       u"同名的文件夹占用了文件名"},
      {"a FIFO in place of the settings file", WriteStep::kNone, 0,
       [](const std::filesystem::path& p) {
         std::filesystem::remove(p);
         ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0);
       },
       u"文件名被特殊文件或链接占用"},
      {"a read-only progress file", WriteStep::kNone, 0,
       [](const std::filesystem::path& p) { ASSERT_EQ(::chmod((p.parent_path() / "WordK1.dat").c_str(), 0444), 0); },
       u"文件只读或没有写入权限"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.shown.clear();
    std::filesystem::remove_all(dir.path() / "dat/Velmarind.ini");
    std::filesystem::remove(dir.path() / "dat/WordK1.dat");
    WriteSettings("[Setting]\nAutoRun=0\nCurWord=1\n[Word]\nCount=1\nWA1=a\nWB1=a.txt\n");
    WriteBytes(dir.path() / "dat/a.txt", Utf16LeWithBom(u"1\tx\ty\n2\tz\tw\n"));
    WriteBytes(dir.path() / "dat/WordK1.dat", std::string("\0\0\0\0\1\0\0\0\0\0\0\0", 12));
    CVelmarindDlg dlg(env);
    ASSERT_TRUE(testing::StartDialog(dlg));
    if (c.spoil) c.spoil(dir.path() / "dat/Velmarind.ini");
    SetWriteFault(c.step, c.error);
    dlg.OnExit();
    SetWriteFault(WriteStep::kNone, 0);
    ASSERT_EQ(boxes.shown.size(), c.cause ? 1u : 0u);
    if (c.cause) {
      EXPECT_EQ(boxes.shown[0].text, Text(u"保存出错!\n已掌握的单词或设置未能写入磁盘(") + c.cause + u")。");
      EXPECT_EQ(boxes.shown[0].icon, MessageIcon::Warning);
    }
    if (!c.spoil) {
      EXPECT_EQ(Settings().find("Time1=5") != std::string::npos, !c.cause);
    }
  }
}

TEST_F(MainDialogTest, AClickOnAnEntryNumberNoFileCanHoldIsToldAtExit) {
  WriteSettings("[Setting]\nAutoRun=0\nCurWord=1\n[Word]\nCount=1\nWA1=a\nWB1=a.txt\n");
  WriteBytes(dir.path() / "dat/a.txt", Utf16LeWithBom(u"1\tx\ty\n2000000\tz\tw\n"));
  CVelmarindDlg dlg(env);
  ASSERT_TRUE(testing::StartDialog(dlg));
  dlg.Words().g_curEntry = ParseWordLine(u"2000000\tz\tw");
  dlg.Words().g_nCurEntryLevel = 0;
  int mastered = 0;
  EXPECT_FALSE(MarkCurrentMastered(dlg.Words(), mastered, dir.path()));
  dlg.OnExit();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, Text(u"保存出错!\n已掌握的单词或设置未能写入磁盘(单词编号超出可保存的范围)。"));
}

TEST_F(MainDialogTest, StartRemovesLeftoversOfAKilledWrite) {
  WriteSettings("[Setting]\nAutoRun=0\n");
  // Process id 0 never runs a writer.
  WriteBytes(dir.path() / "dat/WordK1.dat.tmp0_3", std::string(2 << 20, '\0'));
  WriteBytes(dir.path() / "dat/keep.tmp", "not ours");
  // Named like a leftover of ours, but made from another program's file.
  WriteBytes(dir.path() / "dat/vocab.tmp88888_1", "not ours either");
  CVelmarindDlg dlg(env);
  ASSERT_TRUE(testing::StartDialog(dlg));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "dat/WordK1.dat.tmp0_3"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "dat/keep.tmp"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "dat/vocab.tmp88888_1"));
  dlg.OnExit();
}

// GNOME without the portal: the desktop's own shortcut is offered once for
// good, and written into GNOME's settings (the real schemas, on gsettings'
// keyfile backend in the test folder) only with the user's consent.
TEST_F(MainDialogTest, OnGnomeTheDesktopShortcutIsOfferedOnceAndAddedOnlyWithConsent) {
  if (!QFile::exists(QStringLiteral("/usr/share/glib-2.0/schemas/org.gnome.settings-daemon.plugins.media-keys.gschema.xml")))
    GTEST_SKIP() << "GNOME's media-keys schema not installed";
  setenv("GSETTINGS_BACKEND", "keyfile", 1);
  const std::filesystem::path keyfile = dir.path() / "home-config/glib-2.0/settings/keyfile";
  struct Case {
    const char* desktop;
    std::vector<MessageAnswer> answers;
    size_t boxes;
    bool added;
  } cases[] = {
      {"KDE", {}, 0, false},
      {"ubuntu:GNOME", {MessageAnswer::No}, 1, false},
      {"GNOME", {MessageAnswer::Yes}, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.desktop);
    setenv("XDG_CURRENT_DESKTOP", c.desktop, 1);
    WriteSettings("[Setting]\nAutoRun=0\n");
    std::filesystem::remove(keyfile);
    boxes.shown.clear();
    boxes.answers.assign(c.answers.begin(), c.answers.end());
    {
      CVelmarindDlg dlg(env);
      ASSERT_TRUE(testing::StartDialog(dlg));
      dlg.OfferDesktopShortcut();
      dlg.OfferDesktopShortcut();  // once a run
    }
    ASSERT_EQ(boxes.shown.size(), c.boxes);
    if (c.boxes > 0) {
      EXPECT_EQ(boxes.shown[0].buttons, MessageButtons::YesNo);
    }
    const std::string written = std::filesystem::exists(keyfile) ? testing::ReadBytes(keyfile) : "";
    EXPECT_EQ(written.find("--toggle") != std::string::npos, c.added) << written;
    if (c.added) {
      EXPECT_NE(written.find("<Shift>grave"), std::string::npos) << written;
    }
    // A later start asks nothing again; without a tray host its Start names
    // the key only where GNOME's settings hold the shortcut.
    boxes.shown.clear();
    shell.defaultAnswer = false;
    CVelmarindDlg again(env);
    EXPECT_FALSE(testing::StartDialog(again));
    again.OfferDesktopShortcut();
    EXPECT_TRUE(boxes.shown.empty());
    again.OnOK();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text.find(u"Shift+~") != Text::npos, c.added);
    shell.defaultAnswer = true;
  }
  unsetenv("XDG_CURRENT_DESKTOP");
  unsetenv("GSETTINGS_BACKEND");
}

TEST_F(MainDialogTest, WithoutATrayHostTheStartUpCompletesAndStartTellsOnce) {
  WriteSettings(
      "[Setting]\nTime1=8\nAutoRun=0\nFlag1=3\nFlag2=12\nCurWord=2\n"
      "[Word]\nCount=2\nWA1=a\nWB1=a.txt\nWA2=b\nWB2=b.txt\n");
  WriteBytes(dir.path() / "dat/b.txt", Utf16LeWithBom(u"1\tx\ty\n2\tz\tw\n"));
  WriteBytes(dir.path() / "dat/WordK2.dat", std::string("\0\0\0\0\1\0\0\0", 8));
  shell.defaultAnswer = false;
  CVelmarindDlg dlg(env);
  // The icon is not there, the rest of the start-up is.
  EXPECT_FALSE(testing::StartDialog(dlg));
  EXPECT_TRUE(dlg.StartUpComplete());
  EXPECT_TRUE(dlg.Tray().IconDeleted());
  EXPECT_EQ(dlg.Tray().GetNotifyTarget(), &dlg);
  EXPECT_EQ(qobject_cast<QComboBox*>(dlg.Control(1015))->count(), 2);
  EXPECT_EQ(dlg.Words().g_nCurLevel, 1);
  EXPECT_EQ(qobject_cast<QLabel*>(dlg.Control(1017))->text(), QStringLiteral("你已掌握单词数:1   还剩下:1"));
  EXPECT_TRUE(dlg.IsChecked(1011));
  EXPECT_TRUE(dlg.IsChecked(1008));

  // The first Start says that there is no tray and how the dialog comes
  // back; later ones say nothing.
  dlg.OnOK();
  // Its hint is the one for notifications without an icon.
  EXPECT_EQ(dlg.StartHint(), Text(kStartHintNotificationsNoIcon));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, u"没有找到系统托盘");
  EXPECT_NE(boxes.shown[0].text.find(u"velmarind --show"), Text::npos);
  // Offscreen no grab holds the boss key: a dead key is never named.
  EXPECT_EQ(boxes.shown[0].text.find(u"Shift+~"), Text::npos);
  EXPECT_NE(boxes.shown[0].text.find(u"velmarind --toggle"), Text::npos);
  EXPECT_EQ(boxes.shown[0].icon, MessageIcon::Information);
  dlg.OnShowRequest();
  dlg.OnOK();
  EXPECT_EQ(boxes.shown.size(), 1u);

  qobject_cast<QLineEdit*>(dlg.Control(1000))->setText(QStringLiteral("6"));
  dlg.OnExit();
  const std::string ini = Settings();
  EXPECT_NE(ini.find("Time1=6"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Flag1=3\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Flag2=12\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("CurWord=2\n"), std::string::npos) << ini;
}

TEST_F(MainDialogTest, ShowRequestEndsTheBossKeysHidingAndStopsTheBubbles) {
  WriteSettings("[Setting]\nAutoRun=0\n");
  CVelmarindDlg dlg(env);
  ASSERT_TRUE(testing::StartDialog(dlg));
  dlg.ArmTimer1(5);
  dlg.OnShowRequest();
  EXPECT_FALSE(dlg.Timer1Active());
  EXPECT_FALSE(dlg.State().g_bBossHidden);
  dlg.OnHotKey();
  ASSERT_TRUE(dlg.State().g_bBossHidden);
  ASSERT_TRUE(dlg.Tray().IconDeleted());
  dlg.ArmTimer1(5);
  dlg.OnShowRequest();
  EXPECT_FALSE(dlg.State().g_bBossHidden);
  EXPECT_FALSE(dlg.Tray().IconDeleted());
  EXPECT_FALSE(dlg.Timer1Active());
  dlg.OnExit();
}

TEST_F(MainDialogTest, StartWithTheIconOrAfterTheBossKeyTellsNothing) {
  WriteSettings("[Setting]\nAutoRun=0\n");
  {
    CVelmarindDlg dlg(env);
    ASSERT_TRUE(testing::StartDialog(dlg));
    dlg.OnOK();
    EXPECT_TRUE(boxes.shown.empty());
    dlg.OnExit();
  }
  // The icon taken away by the boss key is not a missing tray.
  CVelmarindDlg dlg(env);
  ASSERT_TRUE(testing::StartDialog(dlg));
  dlg.OnHotKey();
  dlg.OnOK();
  EXPECT_TRUE(boxes.shown.empty());
  dlg.OnHotKey();
  dlg.OnExit();
}

TEST_F(MainDialogTest, ATrayHostThatComesLateGetsTheIcon) {
  WriteSettings(
      "[Setting]\nAutoRun=0\nFlag1=3\nFlag2=12\nCurWord=2\n"
      "[Word]\nCount=2\nWA1=a\nWB1=a.txt\nWA2=b\nWB2=b.txt\n");
  WriteBytes(dir.path() / "dat/b.txt", Utf16LeWithBom(u"1\tx\ty\n2\tz\tw\n"));
  shell.defaultAnswer = false;
  CVelmarindDlg dlg(env);
  ASSERT_FALSE(testing::StartDialog(dlg));
  // A broadcast while still no host can take the icon changes nothing.
  EXPECT_TRUE(dlg.OnTrayHostAppeared());
  EXPECT_TRUE(dlg.Tray().IconDeleted());
  shell.defaultAnswer = true;
  ASSERT_TRUE(dlg.OnTrayHostAppeared());
  EXPECT_FALSE(dlg.Tray().IconDeleted());
  EXPECT_EQ(shell.Last().command, TrayCommand::Add);
  EXPECT_EQ(dlg.Tray().GetNotifyTarget(), &dlg);
  // The start-up does not run twice: the levels are listed once.
  dlg.OnTrayHostAppeared();
  EXPECT_EQ(qobject_cast<QComboBox*>(dlg.Control(1015))->count(), 2);
  EXPECT_EQ(dlg.Words().g_nCurLevel, 1);
  dlg.OnExit();
  const std::string ini = Settings();
  EXPECT_NE(ini.find("Flag1=3\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("CurWord=2\n"), std::string::npos) << ini;
}

// A tray host that comes while the dialog shows and the second half of the
// start-up still waits for the first expose: its announcement finds the
// start-up not complete and adds nothing, and the second half adds the icon
// once.
TEST_F(MainDialogTest, ATrayHostBetweenTheTwoHalvesOfTheStartUpGetsTheIconOnce) {
  WriteSettings("[Setting]\nAutoRun=0\nCurWord=1\n[Word]\nCount=1\nWA1=a\nWB1=a.txt\n");
  WriteBytes(dir.path() / "dat/a.txt", Utf16LeWithBom(u"1\tx\ty\n2\tz\tw\n"));
  shell.defaultAnswer = false;
  CVelmarindDlg dlg(env);
  StartUp(dlg);
  // The first half has run: the dialog shows its levels, nothing of the
  // tray yet.
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(dlg.Words().g_listWords.size(), 2u);
  EXPECT_FALSE(dlg.StartUpComplete());
  EXPECT_TRUE(shell.calls.empty());
  shell.defaultAnswer = true;
  EXPECT_FALSE(dlg.OnTrayHostAppeared());
  EXPECT_TRUE(shell.calls.empty());
  QElapsedTimer waited;
  waited.start();
  while (!dlg.StartUpComplete() && waited.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(dlg.StartUpComplete());
  EXPECT_TRUE(dlg.IconAddedAtStartUp());
  EXPECT_FALSE(dlg.Tray().IconDeleted());
  EXPECT_EQ(std::count_if(shell.calls.begin(), shell.calls.end(),
                          [](const auto& call) { return call.command == TrayCommand::Add; }),
            1);
  EXPECT_EQ(dlg.Tray().GetNotifyTarget(), &dlg);
  dlg.OnExit();
}

TEST_F(MainDialogTest, EnterEscAndCloseStartTheReviewInsteadOfEnding) {
  WriteSettings("[Setting]\nAutoRun=0\nTime1=3\n");
  CVelmarindDlg dlg(env);
  ASSERT_TRUE(testing::StartDialog(dlg));
  dlg.show();
  QDialog& base = dlg;
  base.reject();  // Esc
  // The cycle starts once the window has gone into the tray.
  EXPECT_FALSE(dlg.Timer1Active());
  ASSERT_TRUE(testing::WaitForTrayAnimation(dlg.Animator()));
  EXPECT_TRUE(dlg.Timer1Active());
  EXPECT_EQ(dlg.Timer1IntervalMs(), 3000);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), 0);
  dlg.show();
  dlg.close();
  ASSERT_TRUE(testing::WaitForTrayAnimation(dlg.Animator()));
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_TRUE(dlg.Timer1Active());
  // The hint balloon went to the shell, and no balloon is left in the record.
  EXPECT_EQ(shell.Last().command, TrayCommand::Modify);
  EXPECT_EQ(FieldView(shell.Last().data.szInfo), TextView(kStartHint));
  EXPECT_EQ(shell.Last().data.uTimeout, 20000u);
  EXPECT_TRUE(FieldView(dlg.Tray().Record().szInfo).empty());
}

// The push button with the focus is the default button for that moment (it
// is drawn as the default, and Enter presses it); away from the buttons
// "开始" is the default again.
TEST_F(MainDialogTest, TheFocusedPushButtonIsTheDefault) {
  WriteSettings("[Setting]\nAutoRun=0\n");
  CVelmarindDlg dlg(env);
  ASSERT_TRUE(testing::StartDialog(dlg));
  dlg.show();
  dlg.activateWindow();
  QElapsedTimer waited;
  waited.start();
  while (!dlg.isActiveWindow() && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(dlg.isActiveWindow());
  auto button = [&](int id) { return qobject_cast<QPushButton*>(dlg.Control(id)); };
  EXPECT_TRUE(button(1)->isDefault());
  for (int id : {1012, 1013, 1016, 1018}) {
    button(id)->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_TRUE(button(id)->isDefault()) << id;
    EXPECT_FALSE(button(1)->isDefault()) << id;
  }
  for (int id : {1000, 1001, 1015}) {
    dlg.Control(id)->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_TRUE(button(1)->isDefault()) << id;
    EXPECT_FALSE(button(1013)->isDefault()) << id;
  }
}

// A key typed into a control as the user types it.
void TypeKey(QWidget* w, int key, const QString& text = QString()) {
  // sendEvent delivers at once and straight to the widget, so neither focus nor an event loop is
  // needed, and the edit has changed by the time this returns. A QLineEdit inserts the text of the
  // event, not the key code.
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &release);
}

// Replaces an edit's text by typing: all selected, then each character.
void TypeInto(QWidget* w, const QString& text) {
  // Typing makes a QLineEdit emit textEdited, which setText does not, so this takes the route of a
  // user's change. The Backspace deletes the selection, so an empty text leaves the edit empty.
  qobject_cast<QLineEdit*>(w)->selectAll();
  TypeKey(w, Qt::Key_Backspace);
  for (QChar c : text) TypeKey(w, Qt::Key_unknown, QString(c));
}

// Runs the event loop until the dialog has stored what waits (at most 5 s).
bool WaitForStore(const CVelmarindDlg& dlg) {
  QElapsedTimer waited;
  waited.start();
  while (dlg.StorePending() && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // False means that the time ran out with the store still waiting, so a caller has to assert on
  // the result before it reads the file.
  return !dlg.StorePending();
}

// Whatever ends the program later (a display that goes away kills it without
// a word), the changes are in the file soon after they were made.
TEST_F(MainDialogTest, ChangesAreStoredSoonAfterTheyAreMade) {
  WriteSettings(
      "[Setting]\nAutoRun=0\nTime1=5\nTime2=5\nMaxWord=2\nFlag1=0\nFlag2=0\nCurWord=1\n"
      "[Word]\nCount=2\nWA1=a\nWB1=a.txt\nWA2=b\nWB2=b.txt\n");
  WriteBytes(dir.path() / "dat/a.txt", Utf16LeWithBom(u"1\tx\ty\n"));
  WriteBytes(dir.path() / "dat/b.txt", Utf16LeWithBom(u"1\tcat\tc\n2\tdog\td\n3\tsun\ts\n"));
  CVelmarindDlg dlg(env);
  ASSERT_TRUE(testing::StartDialog(dlg));
  const std::string before = Settings();
  EXPECT_FALSE(dlg.StorePending());  // nothing waits at start: no timer runs

  TypeInto(dlg.Control(1000), QStringLiteral("17"));
  TypeInto(dlg.Control(1014), QStringLiteral("9"));
  TypeInto(dlg.Control(1019), QStringLiteral("1"));
  qobject_cast<QCheckBox*>(dlg.Control(1011))->click();
  qobject_cast<QCheckBox*>(dlg.Control(1009))->click();
  TypeKey(dlg.Control(1015), Qt::Key_Down);  // the next level, b
  ASSERT_EQ(dlg.Words().g_nCurLevel, 1);
  // One store for the whole burst, after it.
  EXPECT_TRUE(dlg.StorePending());
  EXPECT_EQ(Settings(), before);
  ASSERT_TRUE(WaitForStore(dlg));
  CProfile stored(dir.path() / "dat/Velmarind.ini");
  const struct {
    const char16_t* key;
    int32_t value;
  } expected[] = {{u"Time1", 17}, {u"Time2", 9}, {u"MaxWord", 1}, {u"Flag1", 1}, {u"Flag2", 16}, {u"CurWord", 2}};
  for (const auto& e : expected) {
    EXPECT_EQ(stored.GetInt(u"Setting", e.key, -1), e.value) << ToUtf8(e.key) << "\n" << Settings();
  }
  EXPECT_EQ(boxes.shown.size(), 0u);

  // Texts that are no valid value are neither stored nor reported; a valid
  // one in another edit meanwhile is.
  const struct {
    int id;
    const char* text;
  } invalid[] = {{1000, "abc"}, {1014, ""}, {1019, "0"}, {1019, "-5"}};  // -5 reads as 4294967291
  for (const auto& e : invalid) TypeInto(dlg.Control(e.id), QString::fromUtf8(e.text));
  TypeInto(dlg.Control(1014), QStringLiteral("+12"));
  ASSERT_TRUE(WaitForStore(dlg));
  CProfile again(dir.path() / "dat/Velmarind.ini");
  EXPECT_EQ(again.GetInt(u"Setting", u"Time1", -1), 17);
  EXPECT_EQ(again.GetInt(u"Setting", u"Time2", -1), 12);
  EXPECT_EQ(again.GetInt(u"Setting", u"MaxWord", -1), 1);
  EXPECT_EQ(boxes.shown.size(), 0u);

  // The batch size stored already still builds a new batch at Start: level
  // b's batch was built for 2 entries at the level switch.
  TypeInto(dlg.Control(1000), QStringLiteral("17"));
  TypeInto(dlg.Control(1014), QStringLiteral("9"));
  TypeInto(dlg.Control(1019), QStringLiteral("1"));
  ASSERT_EQ(dlg.CurrentBatch().g_listPending.size(), 2u);
  dlg.OnOK();
  EXPECT_EQ(dlg.CurrentBatch().g_listPending.size(), 1u);
  ASSERT_TRUE(testing::WaitForTrayAnimation(dlg.Animator()));
  dlg.StopTimer1();
}

TEST_F(MainDialogTest, TwoPartsEnablesThePartTwoBoxes) {
  CVelmarindDlg dlg(env);
  // Sets both states explicitly, off and then on, so the result does not depend on how the box
  // stands after construction. The handler is called directly here; the test with real clicks
  // covers its wiring.
  dlg.SetChecked(1011, false);
  dlg.OnTwoParts();
  for (int id : {1006, 1007, 1008, 1009}) EXPECT_FALSE(dlg.Control(id)->isEnabled()) << id;
  dlg.SetChecked(1011, true);
  dlg.OnTwoParts();
  for (int id : {1006, 1007, 1008, 1009}) EXPECT_TRUE(dlg.Control(id)->isEnabled()) << id;
}

// The controls' wiring, through real clicks and key presses on the real
// controls: the check boxes, the level list, the push buttons, Enter and Esc.
TEST_F(MainDialogTest, ClicksOnTheBoxesAndTheLevelListReachTheirHandlers) {
  WriteSettings("[Setting]\nAutoRun=1\n[Word]\nCount=2\nWA1=日语N5\nWB1=a.txt\nWA2=英语四级\nWB2=b.txt\n");
  WriteBytes(dir.path() / "dat/a.txt", Utf16LeWithBom(u"1\tx\ty\n"));
  WriteBytes(dir.path() / "dat/b.txt", Utf16LeWithBom(u"1\tcat\tkat\n2\tdog\tdog\n"));
  const auto entry = dir.path() / "xdg/autostart/Velmarind.desktop";
  CVelmarindDlg dlg(env);
  ASSERT_TRUE(testing::StartDialog(dlg));
  dlg.show();
  auto clickBox = [&](int id) {  // on the box itself, left of its text
    QWidget* box = dlg.Control(id);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, box->height() / 2));
  };

  const bool twoParts = dlg.IsChecked(CVelmarindDlg::IDC_TWO_PARTS);
  for (bool on : {!twoParts, twoParts}) {
    clickBox(CVelmarindDlg::IDC_TWO_PARTS);
    EXPECT_EQ(dlg.IsChecked(CVelmarindDlg::IDC_TWO_PARTS), on);
    for (int id : {1006, 1007, 1008, 1009}) EXPECT_EQ(dlg.Control(id)->isEnabled(), on) << id;
  }

  ASSERT_TRUE(std::filesystem::exists(entry));
  clickBox(CVelmarindDlg::IDC_AUTORUN);
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_NE(Settings().find("AutoRun=0"), std::string::npos);
  clickBox(CVelmarindDlg::IDC_AUTORUN);
  EXPECT_TRUE(std::filesystem::exists(entry));

  auto* level = qobject_cast<QComboBox*>(dlg.Control(CVelmarindDlg::IDC_LEVEL));
  ASSERT_EQ(level->currentIndex(), 0);
  EXPECT_EQ(qobject_cast<QCheckBox*>(dlg.Control(1001))->text(), QStringLiteral("日文"));
  QTest::keyClick(level, Qt::Key_Down);
  EXPECT_EQ(level->currentIndex(), 1);
  EXPECT_EQ(qobject_cast<QCheckBox*>(dlg.Control(1001))->text(), QStringLiteral("英文"));
  EXPECT_EQ(qobject_cast<QLabel*>(dlg.Control(1017))->text(), QStringLiteral("你已掌握单词数:0   还剩下:2"));
}

TEST_F(MainDialogTest, ClicksAndKeysOnTheButtonsStartResetAndExit) {
  WriteSettings("[Setting]\nAutoRun=0\nTime1=4\n[Word]\nCount=1\nWA1=a\nWB1=a.txt\n");
  WriteBytes(dir.path() / "dat/a.txt", Utf16LeWithBom(u"1\tx\ty\n2\tz\tw\n"));
  CVelmarindDlg dlg(env);
  ASSERT_TRUE(testing::StartDialog(dlg));
  auto button = [&](int id) { return qobject_cast<QPushButton*>(dlg.Control(id)); };
  struct Start {
    const char* what;
    std::function<void()> press;
  } starts[] = {
      {"a click on 开始", [&] { QTest::mouseClick(button(CVelmarindDlg::IDOK), Qt::LeftButton); }},
      {"Enter", [&] { QTest::keyClick(&dlg, Qt::Key_Return); }},
      {"Esc", [&] { QTest::keyClick(&dlg, Qt::Key_Escape); }},
  };
  dlg.show();
  for (const Start& start : starts) {
    SCOPED_TRACE(start.what);
    ASSERT_TRUE(dlg.isVisible());
    EXPECT_FALSE(dlg.Timer1Active());
    start.press();
    ASSERT_TRUE(testing::WaitForTrayAnimation(dlg.Animator()));
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(dlg.Timer1Active());
    EXPECT_EQ(dlg.Timer1IntervalMs(), 4000);
    EXPECT_EQ(dlg.result(), 0);
    dlg.OnIconNotify(129, WM_LBUTTONDOWN);  // back from the tray
    ASSERT_TRUE(testing::WaitForTrayAnimation(dlg.Animator()));
  }

  boxes.answers.push_back(MessageAnswer::No);
  QTest::mouseClick(button(CVelmarindDlg::IDC_RELEARN), Qt::LeftButton);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, Text(u"是否要清除你已掌握的单词?"));

  qobject_cast<QLineEdit*>(dlg.Control(CVelmarindDlg::IDC_TIME1))->setText(QStringLiteral("7"));
  QTest::mouseClick(button(CVelmarindDlg::IDC_EXIT), Qt::LeftButton);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_NE(Settings().find("Time1=7"), std::string::npos);
}

TEST_F(MainDialogTest, ResetAsksAndForgetsOnlyOnYes) {
  WriteSettings("[Setting]\nAutoRun=0\n[Word]\nCount=1\nWA1=a\nWB1=a.txt\n");
  WriteBytes(dir.path() / "dat/a.txt", Utf16LeWithBom(u"1\tx\ty\n2\tz\tw\n"));
  WriteBytes(dir.path() / "dat/WordK1.dat", std::string("\0\0\0\0\1\0\0\0\1\0\0\0", 12));
  CVelmarindDlg dlg(env);
  ASSERT_TRUE(testing::StartDialog(dlg));
  auto* status = qobject_cast<QLabel*>(dlg.Control(1017));
  EXPECT_EQ(status->text(), QStringLiteral("你已掌握单词数:2   还剩下:0"));
  boxes.answers.push_back(MessageAnswer::No);
  dlg.OnResetMastered();
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "dat/WordK1.dat"));
  EXPECT_EQ(status->text(), QStringLiteral("你已掌握单词数:2   还剩下:0"));
  boxes.answers.push_back(MessageAnswer::Yes);
  dlg.OnResetMastered();
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1].text, Text(u"是否要清除你已掌握的单词?"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "dat/WordK1.dat"));
  EXPECT_EQ(status->text(), QStringLiteral("你已掌握单词数:0   还剩下:2"));
}

// Every file is found through the program folder handed to the dialog, not
// through the current directory, which the dialog leaves alone.
TEST_F(MainDialogTest, EveryPathResolvesAgainstTheGivenProgramFolder) {
  const std::filesystem::path folder = dir.path() / "elsewhere";
  const std::filesystem::path decoy = dir.path() / "decoy";
  // Decoys in the current directory that must not be touched.
  const std::string decoySettings = "[Setting]\nAutoRun=0\nTime1=3\n[Word]\nCount=1\nWA1=decoy\nWB1=a.txt\n";
  WriteBytes(decoy / "dat/Velmarind.ini", decoySettings);
  WriteBytes(decoy / "dat/WordK1.dat", std::string("\0\0\0\0\1\0\0\0", 8));
  WriteBytes(folder / "dat/Velmarind.ini",
             "[Setting]\nAutoRun=0\nTime1=7\nMaxWord=5\n[Word]\nCount=1\nWA1=mine\nWB1=a.txt\n");
  WriteBytes(folder / "dat/a.txt", Utf16LeWithBom(u"1\tx\ty\n2\tz\tw\n3\tq\tr\n"));
  WriteBytes(folder / "dat/WordK1.dat", std::string("\0\0\0\0\0\0\0\0\1\0\0\0", 12));
  env.folder.root = folder;
  testing::ScopedCurrentDir cwd(decoy);
  {
    CVelmarindDlg dlg(env);
    ASSERT_TRUE(testing::StartDialog(dlg));
    EXPECT_EQ(std::filesystem::current_path(), decoy);
    EXPECT_EQ(dlg.ProgramFolder(), folder);
    EXPECT_EQ(dlg.GetSession().Numbers().time1, 7u);
    EXPECT_EQ(dlg.Words().g_listWords.size(), 3u);
    EXPECT_EQ(qobject_cast<QLabel*>(dlg.Control(1017))->text(), QStringLiteral("你已掌握单词数:1   还剩下:2"));
    // The reset deletes the folder's progress file.
    boxes.answers.push_back(MessageAnswer::Yes);
    dlg.OnResetMastered();
    EXPECT_FALSE(std::filesystem::exists(folder / "dat/WordK1.dat"));
    EXPECT_TRUE(std::filesystem::exists(decoy / "dat/WordK1.dat"));
    dlg.OnExit();
  }
  EXPECT_NE(testing::ReadBytes(folder / "dat/Velmarind.ini").find("CurWord=1"), std::string::npos);
  EXPECT_EQ(testing::ReadBytes(decoy / "dat/Velmarind.ini"), decoySettings);
  EXPECT_EQ(testing::ReadBytes(decoy / "dat/WordK1.dat").size(), 8u);
  // Nothing new appeared in the current directory.
  EXPECT_EQ(std::distance(std::filesystem::recursive_directory_iterator(decoy),
                          std::filesystem::recursive_directory_iterator()),
            3);  // dat, dat/Velmarind.ini, dat/WordK1.dat
}

TEST_F(MainDialogTest, BossKeyTakesTheIconAwayAndBringsTheDialogBack) {
  WriteSettings("[Setting]\nAutoRun=0\nTime1=2\n");
  CVelmarindDlg dlg(env);
  ASSERT_TRUE(testing::StartDialog(dlg));
  dlg.show();
  dlg.OnOK();  // in the tray, bubbles running
  ASSERT_TRUE(testing::WaitForTrayAnimation(dlg.Animator()));
  ASSERT_TRUE(dlg.Timer1Active());
  dlg.OnHotKey();
  EXPECT_TRUE(dlg.State().g_bBossHidden);
  EXPECT_FALSE(dlg.Timer1Active());
  EXPECT_EQ(shell.Last().command, TrayCommand::Delete);
  EXPECT_TRUE(dlg.Tray().IconDeleted());
  shell.Clear();
  dlg.OnHotKey();
  EXPECT_FALSE(dlg.State().g_bBossHidden);
  // The icon comes back, and the dialog's return takes any bubble away.
  ASSERT_EQ(shell.calls.size(), 2u);
  EXPECT_EQ(shell.calls[0].command, TrayCommand::Add);
  EXPECT_EQ(shell.calls[1].command, TrayCommand::Modify);
  EXPECT_TRUE(shell.calls[1].data.uFlags & NIF_INFO);
  EXPECT_EQ(shell.calls[1].data.szInfo[0], 0);
  EXPECT_FALSE(dlg.Tray().IconDeleted());
  EXPECT_FALSE(dlg.Timer1Active());  // bubbles wait for the next Start
  ASSERT_TRUE(testing::WaitForTrayAnimation(dlg.Animator()));
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_FALSE(dlg.Timer1Active());
}

// Bringing the dialog back stops the cycle before the event loop runs again,
// so no tick can fall between the click (or the boss key) and the stop.
TEST_F(MainDialogTest, NoTickFallsBetweenTheWayBackAndTheStop) {
  WriteSettings("[Setting]\nAutoRun=0\nTime1=1\nFlag1=3\n[Word]\nCount=1\nWA1=a\nWB1=a.txt\n");
  WriteBytes(dir.path() / "dat/a.txt", Utf16LeWithBom(u"1\tx\ty\n2\tz\tw\n3\tu\tv\n"));
  env.timerSecondMs = 20;  // a tick every 20 ms while timer 1 runs
  CVelmarindDlg dlg(env);
  ASSERT_TRUE(testing::StartDialog(dlg));
  dlg.show();
  struct Road {
    const char* name;
    std::function<void()> back;
  } roads[] = {
      {"left click", [&] { dlg.OnIconNotify(129, WM_LBUTTONDOWN); }},
      {"double click", [&] { dlg.OnIconNotify(129, WM_LBUTTONDBLCLK); }},
      {"boss key", [&] { dlg.OnHotKey(); dlg.OnHotKey(); }},
  };
  for (const Road& road : roads) {
    dlg.OnOK();
    ASSERT_TRUE(testing::WaitForTrayAnimation(dlg.Animator()));
    ASSERT_TRUE(dlg.Timer1Active());
    // Whatever is due in the event loop (a tick included) comes after.
    bool loopRan = false;
    QTimer::singleShot(0, &dlg, [&] { loopRan = true; });
    road.back();
    EXPECT_FALSE(loopRan) << road.name;
    EXPECT_FALSE(dlg.Timer1Active()) << road.name;
    const size_t callsBefore = shell.calls.size();
    ASSERT_TRUE(testing::WaitForTrayAnimation(dlg.Animator()));
    // Time for five ticks, were the timer still (or again) running.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 5 * 20) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(dlg.Timer1Active()) << road.name;
    EXPECT_TRUE(dlg.isVisible()) << road.name;
    // No balloon after the stop.
    for (size_t i = callsBefore; i < shell.calls.size(); ++i)
      EXPECT_TRUE(FieldView(shell.calls[i].data.szInfo).empty()) << road.name << ": a balloon after the stop";
  }
}

TEST_F(MainDialogTest, EveryRoadBackBringsAMinimisedDialogBackNormal) {
  WriteSettings("[Setting]\nAutoRun=0\n");
  CVelmarindDlg dlg(env);
  ASSERT_TRUE(testing::StartDialog(dlg));
  dlg.show();
  for (const char* road : {"click", "double click", "boss key"}) {
    dlg.showMinimized();
    ASSERT_TRUE(dlg.isMinimized());
    if (std::string(road) == "click") dlg.OnIconNotify(129, WM_LBUTTONDOWN);
    if (std::string(road) == "double click") dlg.OnIconNotify(129, WM_LBUTTONDBLCLK);
    if (std::string(road) == "boss key") {
      dlg.OnHotKey();
      dlg.OnHotKey();
    }
    ASSERT_TRUE(testing::WaitForTrayAnimation(dlg.Animator()));
    EXPECT_FALSE(dlg.isMinimized()) << road;
    EXPECT_TRUE(dlg.isVisible()) << road;
  }
}

TEST_F(MainDialogTest, RunAtLogOnFollowsTheBox) {
  WriteSettings("[Setting]\nTime1=5\n");  // AutoRun absent: 1
  const auto entry = dir.path() / "xdg/autostart/Velmarind.desktop";
  CVelmarindDlg dlg(env);
  ASSERT_TRUE(testing::StartDialog(dlg));
  EXPECT_TRUE(dlg.IsChecked(1028));
  ASSERT_TRUE(std::filesystem::exists(entry));
  EXPECT_NE(testing::ReadBytes(entry).find("Exec=\"" + env.executable.string() + "\""), std::string::npos);
  EXPECT_NE(Settings().find("AutoRun=1"), std::string::npos);
  dlg.SetChecked(1028, false);
  dlg.OnAutoRun();
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_FALSE(dlg.GetSession().AutoRun());
  EXPECT_NE(Settings().find("AutoRun=0"), std::string::npos);
}

// A run-at-log-on entry that cannot be written or removed changes nothing
// the user sees (the box and the setting follow the click), but the log
// names the entry and the cause, unless the rules turn the warnings off.
TEST_F(MainDialogTest, ARunAtLogOnEntryThatCannotBeChangedIsLogged) {
  WriteSettings("[Setting]\nAutoRun=0\n");
  const std::filesystem::path plain = dir.path() / "plain";
  WriteBytes(plain, "x");
  struct Case {
    const char* name;
    bool tick;
    std::function<void()> spoil;  // makes the click fail
    const char* logged;           // what the warning begins with
    std::filesystem::path path;   // the file it names
    int error;                    // and the cause
  } cases[] = {
      {"ticked, a file where the config folders belong", true,
       [&] {
         setenv("XDG_CONFIG_DIRS", plain.c_str(), 1);
         setenv("XDG_CONFIG_HOME", plain.c_str(), 1);
       },
       "cannot write the log-on entry", plain, ENOTDIR},
      {"unticked, a folder in place of the user's entry", false,
       [&] { std::filesystem::create_directories(dir.path() / "home-config/autostart/Velmarind.desktop/x"); },
       "cannot remove the log-on entry", dir.path() / "home-config/autostart/Velmarind.desktop", EISDIR},
  };
  for (const Case& c : cases) {
    for (const char* rules : {"", "velmarind.*.warning=false"}) {
      SCOPED_TRACE(std::string(c.name) + " / rules: " + rules);
      SetUp();  // the fixture's config folders again
      CVelmarindDlg dlg(env);
      ASSERT_TRUE(testing::StartDialog(dlg));
      c.spoil();
      testing::LogCapture log;
      QLoggingCategory::setFilterRules(QString::fromLatin1(rules));
      dlg.SetChecked(1028, c.tick);
      dlg.OnAutoRun();
      EXPECT_EQ(dlg.GetSession().AutoRun(), c.tick);
      EXPECT_NE(Settings().find(c.tick ? "AutoRun=1" : "AutoRun=0"), std::string::npos);
      const std::vector<QString> warnings = log.Texts(QStringLiteral("velmarind.autostart"), QtWarningMsg);
      // An entry that stays after unticking is told in the window too.
      if (c.tick) {
        EXPECT_TRUE(boxes.shown.empty());
      } else {
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, AutostartStaysMessage(false, c.path, c.error));
        EXPECT_EQ(boxes.shown[0].icon, MessageIcon::Warning);
        EXPECT_EQ(boxes.shown[0].buttons, MessageButtons::Ok);
        boxes.shown.clear();
      }
      if (*rules != 0) {
        EXPECT_TRUE(log.Texts(QStringLiteral("velmarind.*"), QtWarningMsg).empty());
        continue;
      }
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_TRUE(warnings[0].startsWith(QLatin1String(c.logged))) << warnings[0].toStdString();
      const QString names = QString::fromStdString(c.path.native()) + QStringLiteral(" - ") + LogError(c.error);
      EXPECT_TRUE(warnings[0].endsWith(names)) << warnings[0].toStdString();
    }
  }
}

// Unticking where the machine-wide entry cannot be removed: the user's own
// hidden entry overrides it, and the window says so. (The machine-wide
// entry here is a folder, which not even root can unlink; the e2e test
// has a real one owned by root and an unprivileged user.)
TEST_F(MainDialogTest, UntickingOverAMachineWideEntryThatStaysHidesItForTheUserAndSaysSo) {
  WriteSettings("[Setting]\nAutoRun=1\n");
  CVelmarindDlg dlg(env);
  ASSERT_TRUE(testing::StartDialog(dlg));
  const std::filesystem::path machine = dir.path() / "xdg/autostart/Velmarind.desktop";
  const std::filesystem::path own = dir.path() / "home-config/autostart/Velmarind.desktop";
  ASSERT_TRUE(std::filesystem::is_regular_file(machine));  // root writes the machine-wide one
  std::filesystem::remove(machine);
  std::filesystem::create_directories(machine / "x");
  testing::LogCapture log;
  dlg.SetChecked(1028, false);
  dlg.OnAutoRun();
  EXPECT_FALSE(dlg.GetSession().AutoRun());
  EXPECT_NE(Settings().find("AutoRun=0"), std::string::npos);
  EXPECT_EQ(testing::ReadBytes(own), HiddenAutostartEntryText());
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, AutostartStaysMessage(true, machine, EISDIR));
  EXPECT_NE(boxes.shown[0].text.find(FromUtf8(machine.native())), Text::npos);
  EXPECT_EQ(boxes.shown[0].icon, MessageIcon::Information);
  EXPECT_EQ(log.Texts(QStringLiteral("velmarind.autostart"), QtWarningMsg).size(), 1u);

  // Ticked again, the user's own entry starts the program; unticked once
  // more, it is hidden again and told again.
  dlg.SetChecked(1028, true);
  dlg.OnAutoRun();
  EXPECT_EQ(testing::ReadBytes(own).find("Hidden"), std::string::npos);
  EXPECT_EQ(boxes.shown.size(), 1u);
  dlg.SetChecked(1028, false);
  dlg.OnAutoRun();
  EXPECT_EQ(testing::ReadBytes(own), HiddenAutostartEntryText());
  EXPECT_EQ(boxes.shown.size(), 2u);
}

// With nothing left behind, unticking says nothing.
TEST_F(MainDialogTest, UntickingThatRemovesEveryEntryShowsNoMessage) {
  WriteSettings("[Setting]\nAutoRun=1\n");
  CVelmarindDlg dlg(env);
  ASSERT_TRUE(testing::StartDialog(dlg));
  ASSERT_TRUE(std::filesystem::exists(dir.path() / "xdg/autostart/Velmarind.desktop"));
  dlg.SetChecked(1028, false);
  dlg.OnAutoRun();
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "xdg/autostart/Velmarind.desktop"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "home-config/autostart/Velmarind.desktop"));
  EXPECT_TRUE(boxes.shown.empty());
}

// A setting stored at once that cannot be written is not told to the user
// until Exit; the log names the file, its cause and the setting.
TEST_F(MainDialogTest, ASettingThatCannotBeStoredIsLogged) {
  WriteSettings("[Setting]\nAutoRun=0\nSpeak=0\n");
  CVelmarindDlg dlg(env);
  ASSERT_TRUE(testing::StartDialog(dlg));
  const std::filesystem::path ini = dir.path() / "dat/Velmarind.ini";
  ASSERT_EQ(::chmod(ini.c_str(), 0444), 0);
  testing::LogCapture log;
  dlg.OnSpeak(true);
  EXPECT_TRUE(boxes.shown.empty());
  const std::vector<QString> warnings = log.Texts(QStringLiteral("velmarind.files"), QtWarningMsg);
  ASSERT_EQ(warnings.size(), 2u);
  const QString file = QString::fromStdString(ini.native());
  EXPECT_EQ(warnings[0], QStringLiteral("cannot write ") + file + QStringLiteral(" - ") + LogError(EACCES));
  EXPECT_EQ(warnings[1], QStringLiteral("setting Speak not stored in ") + file);
}

// Speaking the words: Speak is read at start-up and stored alone when the
// option changes; the bubbles speak; hiding and the dialog's return stop it.
TEST_F(MainDialogTest, SpeakIsReadStoredAloneAndSilencedWhenTheDialogComesBack) {
  const std::string settings =
      "[Setting]\r\nAutoRun=0\r\nTime1=1\r\nFlag1=2\r\n\r\n[Word]\r\nCount=1\r\nWA1=英语四级\r\nWB1=en.txt\r\n";
  WriteSettings(settings);
  WriteBytes(dir.path() / "dat/en.txt", Utf16LeWithBom(u"1\tcat\t/kæt/\t猫\tn.\n"));
  FakeSpeaker speaker;
  env.speaker = &speaker;
  {
    CVelmarindDlg dlg(env);
    ASSERT_TRUE(testing::StartDialog(dlg));
    EXPECT_FALSE(dlg.Speech().Enabled());
    EXPECT_EQ(speaker.opens, 0);  // off: the service is not even asked

    dlg.OnSpeak(true);
    EXPECT_TRUE(dlg.Speech().Enabled());
    EXPECT_EQ(speaker.opens, 1);
    std::string stored = Settings();
    const size_t at = stored.find("Speak=1\r\n");
    ASSERT_NE(at, std::string::npos) << stored;
    EXPECT_EQ(stored.erase(at, 9), settings);  // nothing else changed

    dlg.show();
    dlg.OnOK();
    ASSERT_TRUE(testing::WaitForTrayAnimation(dlg.Animator()));
    QElapsedTimer waited;
    waited.start();
    while (speaker.calls.empty() && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(speaker.calls, std::vector<FakeSpeaker::Call>{FakeSpeaker::Said(u"cat", LevelLanguage::kEnglish)});

    speaker.calls.clear();
    dlg.OnHotKey();  // hides everything
    EXPECT_EQ(speaker.calls, std::vector<FakeSpeaker::Call>{FakeSpeaker::Stopped()});
    speaker.calls.clear();
    dlg.OnHotKey();  // the dialog comes back
    EXPECT_EQ(speaker.calls, std::vector<FakeSpeaker::Call>{FakeSpeaker::Stopped()});
    ASSERT_TRUE(testing::WaitForTrayAnimation(dlg.Animator()));

    dlg.OnSpeak(false);
    EXPECT_NE(Settings().find("Speak=0\r\n"), std::string::npos);
  }
  // The next start reads it.
  std::string on = settings;
  on.insert(on.find("Flag1"), "Speak=1\r\n");
  WriteSettings(on);
  speaker.opens = 0;
  CVelmarindDlg dlg(env);
  ASSERT_TRUE(testing::StartDialog(dlg));
  EXPECT_TRUE(dlg.Speech().Enabled());
  EXPECT_EQ(speaker.opens, 1);  // the service starts with the program
}

// Reviews: Review is read at start-up (absent: off) and stored alone when
// the option changes; the review store lies beside the settings.
TEST_F(MainDialogTest, ReviewIsReadAndStoredAloneAndTheStoreIsMadeInDat) {
  const std::string settings = "[Setting]\r\nAutoRun=0\r\nFlag1=2\r\n\r\n[Word]\r\nCount=1\r\nWA1=英语四级\r\nWB1=en.txt\r\n";
  WriteSettings(settings);
  WriteBytes(dir.path() / "dat/en.txt", Utf16LeWithBom(u"1\tcat\t/kæt/\t猫\tn.\n"));
  {
    CVelmarindDlg dlg(env);
    ASSERT_TRUE(testing::StartDialog(dlg));
    EXPECT_FALSE(dlg.Reviews().Option());
    EXPECT_TRUE(dlg.Reviews().HasStore());
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / "dat/Velmarind.reviews.sqlite"));
    dlg.OnReviewOption(true);
    std::string stored = Settings();
    const size_t at = stored.find("Review=1\r\n");
    ASSERT_NE(at, std::string::npos) << stored;
    EXPECT_EQ(stored.erase(at, 10), settings);  // nothing else changed
  }
  CVelmarindDlg dlg(env);
  ASSERT_TRUE(testing::StartDialog(dlg));
  EXPECT_TRUE(dlg.Reviews().Option());
  EXPECT_TRUE(boxes.shown.empty());
}

// A store that cannot be had: the program starts without reviews, says why
// once (a box for someone who asked for reviews, and the log) and leaves
// the path as it was.
TEST_F(MainDialogTest, AReviewStoreThatCannotBeOpenedIsToldOnceAndLeftAlone) {
  WriteSettings("[Setting]\nAutoRun=0\nReview=1\n");
  const std::filesystem::path store = dir.path() / "dat/Velmarind.reviews.sqlite";
  std::filesystem::create_directories(store);  // a folder where the file should be
  testing::LogCapture log;
  CVelmarindDlg dlg(env);
  ASSERT_TRUE(testing::StartDialog(dlg));
  EXPECT_TRUE(dlg.Reviews().Option());
  EXPECT_FALSE(dlg.Reviews().Active());
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text.rfind(u"复习记录无法打开", 0), 0u);
  const std::vector<QString> warnings = log.Texts(QStringLiteral("velmarind.files"), QtWarningMsg);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("no reviews this run:"))) << warnings[0].toStdString();
  EXPECT_TRUE(std::filesystem::is_directory(store));
  EXPECT_TRUE(std::filesystem::is_empty(store));
}

}  // namespace
}  // namespace velmarind
