// The import window offscreen, opened over the real main dialog: a table
// and an Anki package become levels that are listed and chosen at once,
// with nothing mastered; its errors are told in the window and change
// nothing.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QLineEdit>
#include <QTableWidget>
#include <cerrno>
#include <cstdlib>

#include "app/qt/import_dialog.h"
#include "app/qt/velmarind_dlg.h"
#include "core/codec.h"
#include "core/files.h"
#include "support/fake_message_box.h"
#include "support/test_support.h"
#include "support/fake_tray_shell.h"
#include "ui/start_dialog.h"
#include "words/progress.h"

namespace velmarind {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::Utf16LeWithBom;
using testing::WriteBytes;

// Drives an ImportDialog against a running CVelmarindDlg in a temporary program folder, from
// opening a file to the level it leaves behind. The window reads a file, guesses its columns and
// writes a word file into dat; it then reaches the main dialog through two callbacks, one that
// lists the level and one that chooses it. Each test therefore starts the dialog first and checks
// both sides: the window's preview and boxes, then the dialog's level list, its words and the
// files on disk. Level 1 comes from SetUp, so the first imported level is number 2.
constexpr int kLevelBox = 1015;

class ImportWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.executable = dir.path() / "velmarind";
    env.folder.root = dir.path();
    env.trayShell = &shell;
    env.enableBossKey = false;
    // Both config folders lie inside the test's own folder, so nothing the dialog keeps there
    // reaches the user's real configuration.
    std::filesystem::create_directories(dir.path() / "xdg");
    setenv("XDG_CONFIG_DIRS", (dir.path() / "xdg").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir.path() / "home-config").c_str(), 1);
    WriteBytes(dir.path() / "dat/Velmarind.ini",
               "[Setting]\nAutoRun=0\nCurWord=1\n[Word]\nCount=1\nWA1=日语一\nWB1=ja.txt\n");
    WriteBytes(dir.path() / "dat/ja.txt", Utf16LeWithBom(u"1\t猫\tねこ\tcat\n"));
    // Flags of a level 2 removed by hand: the new level must not inherit them.
    WriteBytes(dir.path() / "dat/WordK2.dat", std::string("\0\0\0\0\1\0\0\0\1\0\0\0", 12));
  }
  std::filesystem::path At(const char* name) const { return dir.path() / name; }
  // The running dialog's own way of listing a level at once.
  static AppendLevelFn Append(CVelmarindDlg& dlg) {
    // The returned function holds dlg by reference and must not outlive it. Level numbers count
    // from 1 and list indexes from 0: the first import gets index 1, is reported as number 2, and
    // the choosing callback turns that back into index 1.
    return [&dlg](TextView name, TextView file, int* number) {
      const AddedLevel added = dlg.AddLevel(name, file);
      *number = added.index + 1;
      return added.result;
    };
  }
  QComboBox* Levels(CVelmarindDlg& dlg) { return qobject_cast<QComboBox*>(dlg.Control(kLevelBox)); }

  TempDir dir;
  // env points to this shell, so it has to outlive the dialogs; they are locals of the test bodies
  // and are gone before the fixture's members.
  FakeTrayShell shell;
  FakeMessageBox boxes;
  AppEnvironment env;
};

TEST_F(ImportWindowTest, AUtf16TableBecomesALevelChosenAtOnceWithNothingMastered) {
  CVelmarindDlg dlg(env);
  ASSERT_TRUE(testing::StartDialog(dlg));
  WriteBytes(At("我的单词.txt"),
             ToUtf16Bytes(u"单词\t音标\t释义\r\ncat\tkæt\t猫\r\ndog\tdɒɡ\t狗\r\n", ByteOrder::kLittleEndian, true));
  // Declared after dlg so that it is destroyed first, since both callbacks refer to dlg.
  ImportDialog window(env.folder, dlg.Profile(),
                      Append(dlg), [&dlg](int number) { dlg.ChooseLevel(number - 1); });
  ASSERT_TRUE(window.OpenFile(QString::fromStdString(At("我的单词.txt").string())));
  EXPECT_TRUE(window.Detected().contains(QStringLiteral("UTF-16LE")));
  EXPECT_TRUE(window.Detected().contains(QStringLiteral("TSV")));
  EXPECT_TRUE(window.Detected().contains(QStringLiteral("已识别标题行")));
  ASSERT_EQ(window.Preview()->columnCount(), 3);
  // The header line counts as preview row 0, so the file's two words are rows 1 and 2.
  ASSERT_EQ(window.Preview()->rowCount(), 3);
  EXPECT_EQ(window.Preview()->item(1, 2)->text(), QStringLiteral("猫"));
  // The header mapped the columns: word 1, reading 2, meaning 3, no part of speech.
  EXPECT_EQ(window.Mapping(0)->currentIndex(), 1);
  EXPECT_EQ(window.Mapping(1)->currentIndex(), 2);
  EXPECT_EQ(window.Mapping(2)->currentIndex(), 3);
  // Entry 0 of a mapping box means that no column is used. File columns therefore start at entry
  // 1, while preview columns start at 0.
  EXPECT_EQ(window.Mapping(3)->currentIndex(), 0);
  // The name's language labels the display boxes, shown as it is typed.
  EXPECT_EQ(window.NameEdit()->text(), QStringLiteral("我的单词"));
  EXPECT_TRUE(window.LabelsShown().startsWith(QStringLiteral("日文")));
  // The name taken from the file mentions no language and gave the Japanese labels; 英语 in the
  // typed name switches them without any other step.
  window.NameEdit()->setText(QStringLiteral("我的英语"));
  EXPECT_TRUE(window.LabelsShown().startsWith(QStringLiteral("英文、音标")));

  ASSERT_TRUE(window.AddLevel()) << window.Error().toStdString();
  EXPECT_EQ(Levels(dlg)->count(), 2);
  EXPECT_EQ(Levels(dlg)->currentIndex(), 1);
  EXPECT_EQ(Levels(dlg)->itemText(1), QStringLiteral("我的英语"));
  EXPECT_EQ(dlg.Words().g_nLevelCount, 2);
  EXPECT_EQ(dlg.Words().g_nCurLevel, 1);
  ASSERT_EQ(dlg.Words().g_listWords.size(), 2u);
  // The stale WordK2.dat holds the flags 0, 1, 1 for entries 0 to 2. Were it read for this level,
  // both new words would count as mastered and this would be 2.
  EXPECT_EQ(CountMastered(dlg.Words()), 0);
  // Level 1 is a Japanese one, so the changed label shows that the choice went through the main
  // dialog and not just its list.
  EXPECT_EQ(qobject_cast<QCheckBox*>(dlg.Control(1001))->text(), QStringLiteral("英文"));
  // The header is dropped, the entries are numbered from 1 and CRLF becomes LF.
  EXPECT_EQ(ReadBytes(At("dat/我的单词.txt")), Utf16LeWithBom(u"1\tcat\tkæt\t猫\n2\tdog\tdɒɡ\t狗\n"));
  EXPECT_EQ(CProfile(At("dat/Velmarind.ini")).GetString(u"Word", u"WB2", u""), u"我的单词.txt");
  // The old flags are moved aside under another name, not deleted.
  EXPECT_TRUE(std::filesystem::exists(At("dat/WordK2.dat.old")));
}

TEST_F(ImportWindowTest, AnAnkiPackageGivesALevelPerDeckWithItsFieldsChosen) {
  // The single quotes keep the shell from splitting paths that contain spaces. The script must
  // leave old.apkg in the test folder, so a failure of python3 stops the test here.
  const std::string make = std::string("python3 '") + VELMARIND_SOURCE_DIR + "/tests/import/make_decks.py' '" +
                           dir.path().string() + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  CVelmarindDlg dlg(env);
  ASSERT_TRUE(testing::StartDialog(dlg));
  ImportDialog window(env.folder, dlg.Profile(),
                      Append(dlg), [&dlg](int number) { dlg.ChooseLevel(number - 1); });
  ASSERT_TRUE(window.OpenFile(QString::fromStdString(At("old.apkg").string())));
  EXPECT_TRUE(window.Detected().contains(QStringLiteral("2 个媒体文件")));
  ASSERT_EQ(window.Decks()->count(), 3);  // all, Default, 日语::N5
  window.Decks()->setCurrentIndex(2);
  // The vocabulary type's fields: Expression, Reading, Meaning.
  EXPECT_EQ(window.Mapping(0)->itemText(1), QStringLiteral("Expression"));
  EXPECT_EQ(window.Preview()->item(0, 2)->text(), QStringLiteral("猫; cat"));
  // Meaning as the reading instead: the preview follows the choice.
  window.Mapping(1)->setCurrentIndex(3);
  EXPECT_EQ(window.Preview()->item(0, 1)->text(), QStringLiteral("猫; cat"));
  // Reading has to be put back, because AddLevel uses this choice: the ねこ expected at the end
  // comes from it. It must also survive the switch to the other note type.
  window.Mapping(1)->setCurrentIndex(2);
  // The other note type (the cloze of the Default deck): its own fields,
  // mapped on their own; its text as the word's meaning instead.
  ASSERT_EQ(window.NoteTypes()->count(), 2);
  EXPECT_EQ(window.NoteTypes()->currentIndex(), 0);
  window.Decks()->setCurrentIndex(1);
  // Choosing the deck moved the note type from 0 to 1 by itself, so the mapping boxes now show the
  // cloze type's fields with a choice of their own.
  EXPECT_EQ(window.NoteTypes()->currentIndex(), 1);
  EXPECT_EQ(window.Mapping(0)->itemText(1), QStringLiteral("Text"));
  EXPECT_EQ(window.Mapping(0)->currentIndex(), 1);
  window.Mapping(0)->setCurrentIndex(2);  // Back Extra
  window.Mapping(2)->setCurrentIndex(1);  // Text
  EXPECT_EQ(window.Preview()->item(0, 0)->text(), QStringLiteral("巴黎"));
  EXPECT_EQ(window.Preview()->item(0, 2)->text(), QStringLiteral("Paris is the capital of France"));
  // Default is still the deck on show, yet with this box ticked both decks become levels, each
  // named after the typed name and its deck.
  window.DeckPerLevel()->setChecked(true);
  window.NameEdit()->setText(QStringLiteral("日语牌组"));
  ASSERT_TRUE(window.AddLevel()) << window.Error().toStdString();
  ASSERT_EQ(Levels(dlg)->count(), 3);
  EXPECT_EQ(Levels(dlg)->itemText(1), QStringLiteral("日语牌组 - Default"));
  EXPECT_EQ(Levels(dlg)->itemText(2), QStringLiteral("日语牌组 - 日语::N5"));
  // Of several new levels the last one is chosen, so the words checked below are those of 日语::N5.
  EXPECT_EQ(Levels(dlg)->currentIndex(), 2);
  // The word file is named after the package with a number added. The empty reading keeps its tab,
  // so the meaning stays the fourth field.
  EXPECT_EQ(testing::ReadBytes(At("dat/old-1.txt")), Utf16LeWithBom(u"1\t巴黎\t\tParis is the capital of France\t\n"));
  ASSERT_EQ(dlg.Words().g_listWords.size(), 2u);
  EXPECT_EQ(ToUtf8(dlg.Words().g_listWords[0].strWord.view()), "猫");
  EXPECT_EQ(ToUtf8(dlg.Words().g_listWords[0].strReading.view()), "ねこ");
  EXPECT_EQ(CountMastered(dlg.Words()), 0);
}

TEST_F(ImportWindowTest, AFileDroppedOnTheWindowIsReadAsTheFileDialogReadsIt) {
  CVelmarindDlg dlg(env);
  ASSERT_TRUE(testing::StartDialog(dlg));
  ImportDialog window(env.folder, dlg.Profile(), Append(dlg), [&dlg](int number) { dlg.ChooseLevel(number - 1); });
  // A GBK export of Chinese Windows: 单词 TAB 释义, then 苹果 TAB 香蕉.
  WriteBytes(At("gbk.txt"), "\xB5\xA5\xB4\xCA\t\xCA\xCD\xD2\xE5\r\n\xC6\xBB\xB9\xFB\t\xCF\xE3\xBD\xB6\r\n");
  // Must outlive both events below, which only point to it.
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(At("gbk.txt").string()))});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &enter);
  // Qt offers a drop only to a widget that accepted the drag's entry. The drop below is sent by
  // hand and would arrive anyway, so this needs a check of its own.
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &drop);
  EXPECT_TRUE(window.Detected().contains(QStringLiteral("GB18030"))) << window.Detected().toStdString();
  ASSERT_EQ(window.Preview()->rowCount(), 2);
  EXPECT_EQ(window.Preview()->item(1, 0)->text(), QStringLiteral("苹果"));
  window.NameEdit()->setText(QStringLiteral("水果"));
  ASSERT_TRUE(window.AddLevel()) << window.Error().toStdString();
  // With two columns and no reading, the meaning still goes into the fourth field, after an empty
  // third one.
  EXPECT_EQ(ReadBytes(At("dat/gbk.txt")), Utf16LeWithBom(u"1\t苹果\t\t香蕉\n"));
  EXPECT_EQ(Levels(dlg)->currentIndex(), 1);
}

TEST_F(ImportWindowTest, ErrorsAreToldInTheWindowAndChangeNothing) {
  CVelmarindDlg dlg(env);
  ASSERT_TRUE(testing::StartDialog(dlg));
  // Read after the start-up, so that a write made by the start itself cannot pass for a change
  // made by the window.
  const std::string settings = ReadBytes(At("dat/Velmarind.ini"));
  ImportDialog window(env.folder, dlg.Profile(), Append(dlg), [&dlg](int number) { dlg.ChooseLevel(number - 1); });
  WriteBytes(At("empty.tsv"), "");
  EXPECT_FALSE(window.OpenFile(QString::fromStdString(At("empty.tsv").string())));
  EXPECT_TRUE(window.Error().contains(QStringLiteral("is empty"))) << window.Error().toStdString();
  // Unlike the empty file this one has lines, but only of blanks and tabs, and it gets a different
  // message.
  WriteBytes(At("blank.tsv"), "\n \n\t\n");
  EXPECT_FALSE(window.OpenFile(QString::fromStdString(At("blank.tsv").string())));
  EXPECT_TRUE(window.Error().contains(QStringLiteral("没有可导入的行"))) << window.Error().toStdString();

  // A header and nothing else: no rows to import, no word file left.
  WriteBytes(At("header.tsv"), "单词\t释义\n");
  // Opening succeeds, as the header is a row that can be previewed; the lack of words shows only
  // in AddLevel.
  ASSERT_TRUE(window.OpenFile(QString::fromStdString(At("header.tsv").string())));
  window.NameEdit()->setText(QStringLiteral("空的"));
  EXPECT_FALSE(window.AddLevel());
  EXPECT_TRUE(window.Error().contains(QStringLiteral("holds no rows to import"))) << window.Error().toStdString();
  EXPECT_FALSE(std::filesystem::exists(At("dat/header.txt")));

  WriteBytes(At("words.tsv"), "cat\t猫\n");
  // Opening a file puts its name into the name box, so each name is typed after the file is
  // opened.
  ASSERT_TRUE(window.OpenFile(QString::fromStdString(At("words.tsv").string())));
  window.NameEdit()->setText(QStringLiteral("日语一"));  // already a level
  EXPECT_FALSE(window.AddLevel());
  EXPECT_TRUE(window.Error().contains(QStringLiteral("已有名为\"日语一\"的级别"))) << window.Error().toStdString();
  // A full disk: the word file cannot be written, nothing is listed.
  window.NameEdit()->setText(QStringLiteral("新的"));
  // The fault stays set until it is cleared. The check in between is an EXPECT, since an ASSERT
  // that failed would leave the test with the fault still on.
  SetWriteFault(WriteStep::kWrite, ENOSPC);
  EXPECT_FALSE(window.AddLevel());
  SetWriteFault(WriteStep::kNone, 0);
  EXPECT_TRUE(window.Error().contains(QStringLiteral("磁盘已满"))) << window.Error().toStdString();
  // Compared byte for byte with the copy from the start, which covers all the failed attempts
  // above and not just the last.
  EXPECT_EQ(ReadBytes(At("dat/Velmarind.ini")), settings);
  EXPECT_FALSE(std::filesystem::exists(At("dat/words.txt")));
  EXPECT_EQ(Levels(dlg)->count(), 1);
  EXPECT_EQ(dlg.Words().g_nLevelCount, 1);
}

}  // namespace
}  // namespace velmarind
