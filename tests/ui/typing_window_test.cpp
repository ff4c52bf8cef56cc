// The typing window, offscreen: its controls, the two layouts, answers
// through the input line, the marks and their timers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QWindowStateChangeEvent>
#include <filesystem>

#include "core/random.h"
#include "platform/qt/dialog_units.h"
#include "support/fake_message_box.h"
#include "review/batch.h"
#include "support/test_support.h"
#include "typing/qt/type_dialog.h"
#include "typing/type_drill.h"
#include "words/levels.h"
#include "words/progress.h"
#include "words/word_data.h"
#include "words/word_list.h"

namespace velmarind {
namespace {

// The length goes along with the pointer, so the text needs no closing zero. QString counts in
// signed sizes, hence the cast.
QString Q(TextView t) { return QString::fromUtf16(t.data(), static_cast<qsizetype>(t.size())); }

// One handled event can post others, such as the layout and paint that follow a show, so the queue
// is worked through several times. It does not let any set time pass; SetState does that where
// echoes matter.
void Settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// sendEvent runs the handlers before it returns, so a test may check the outcome on the next line.
// It also goes straight to the widget, so the window need not be shown or have the focus.
void PressKey(QWidget* w, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

// Saves a picture, making its folder.
void SavePicture(const QImage& picture, const std::filesystem::path& path) {
  // A folder that already exists is no error here, so the second mark picture can go into the same
  // kpic folder as the first.
  std::filesystem::create_directories(path.parent_path());
  // A failed ASSERT leaves only this helper: the test is marked as failed but its body goes on
  // without the picture. ASSERT also needs a function that returns void.
  ASSERT_TRUE(picture.save(QString::fromStdString(path.string()), "BMP"));
}

// A mark picture: black (left out when drawn) with a square of colour from
// (4, 4) to (7, 7).
QImage MarkPicture(int width, int height, const QColor& colour) {
  // This format has no alpha channel, so black is the only thing in the picture that can say
  // "leave this out".
  QImage mark(width, height, QImage::Format_RGB32);
  mark.fill(Qt::black);
  for (int y = 4; y < 8; ++y)
    for (int x = 4; x < 8; ++x) mark.setPixelColor(x, y, colour);
  return mark;
}

// Neither colour is black, so both survive the drawing, and BMP keeps them exactly, so the pixel
// checks can compare for equality.
const QColor kRightColour(0, 200, 0);
const QColor kWrongColour(200, 0, 0);

// The right mark 12 x 12, the wrong one 12 x 40, in the kpic folder of the
// program folder root.
void SaveMarkPictures(const std::filesystem::path& root) {
  // The two heights differ on purpose for the checks: the mark area is measured from the wrong
  // picture's 40, which the right picture's 12 could not give.
  SavePicture(MarkPicture(12, 12, kRightColour), root / "kpic/right.bmp");
  SavePicture(MarkPicture(12, 40, kWrongColour), root / "kpic/wrong.bmp");
}

// 2 x 2 pixels, each its own colour, so the tiling shows.
QImage Tile() {
  // With the tiling started at the window's corner, a window pixel takes the colour at (x % 2, y %
  // 2): (3, 0) shows tile pixel (1, 0), and (2, 3) shows (0, 1).
  QImage tile(2, 2, QImage::Format_RGB32);
  tile.setPixelColor(0, 0, QColor(10, 20, 30));
  tile.setPixelColor(1, 0, QColor(40, 50, 60));
  tile.setPixelColor(0, 1, QColor(70, 80, 90));
  tile.setPixelColor(1, 1, QColor(100, 110, 120));
  return tile;
}

// The word data, batch and typing state belong to the fixture and the window works on them
// directly, so a test can read m_words and m_typing after each answer. The windows are locals of
// the test bodies and so end before the state they use.
class TypingWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed seed makes the choice of words repeatable. The tests still read the word from the
    // window or from g_curEntry instead of counting on a certain one.
    SeedRandom(4711);
    m_words.g_nLevelCount = 1;
    m_words.g_nCurLevel = 0;
    const char16_t* words[] = {u"apple", u"book", u"cat", u"dog", u"egg"};
    int32_t n = 1;
    for (const char16_t* w : words) {
      WordEntry e;
      // Numbers start at 1, and the number is also the word's index in the flag table.
      e.nNumber = n++;
      e.strWord = w;
      e.strReading = u"r";
      e.strNote = u"note";
      m_words.g_listWords.push_back(e);
    }
    // One flag more than there are words, because the index is the word's number: five words need
    // the indexes 1 to 5, so six entries. Zero means not mastered yet.
    m_words.g_pFlags[0].emplace(m_words.g_listWords.size() + 1, 0);
    // This counts words, not table entries, so it is 5 here and not 6.
    m_words.g_nFlagCount[0] = static_cast<int32_t>(m_words.g_listWords.size());
  }


  // Replaces whatever the line held, then presses Enter. The answer has been judged when this
  // returns, and a right one has already moved the window to another word, so a test must save the
  // old word beforehand. Spaces at the end of the typed text count: they ask for mastering.
  static void Answer(CTypeDlg& dlg, const QString& typed) {
    dlg.InputLine()->setText(typed);
    PressKey(dlg.InputLine(), Qt::Key_Return);
  }

  // As the window manager would: a new window state, then time for its
  // echoes to arrive (a maximise echoed within a moment is one switch).
  static void SetState(CTypeDlg& dlg, Qt::WindowStates state) {
    dlg.setWindowState(state);
    // The whole 300 ms are spent even when nothing arrives. Two calls in a row are then two
    // switches; closer together, the second could be taken for an echo of the first.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }

  // Must stay above m_folder, which takes its path: members are made in the order they are
  // declared.
  testing::TempDir m_dir;
  // The window's program folder: its progress files and pictures.
  const ProgramFolder m_folder{m_dir.path(), {}};
  WordData m_words;
  Batch m_batch;
  TypingState m_typing;
  PictureFailures m_pictureFailures;
  FakeMessageBox m_boxes;
};

// The window is checked as its constructor leaves it, before any show, so the first word has to be
// chosen and counted by then.
TEST_F(TypingWindowTest, OpensWithTheTemplateControlsAndTexts) {
  CTypeDlg dlg(nullptr, m_words, m_batch, m_typing, 30, m_folder, {m_pictureFailures, m_boxes});
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("打字泡泡"));
  EXPECT_EQ(dlg.size(), QSize(633, 568));
  EXPECT_TRUE(m_typing.g_bTypeFullLayout);
  EXPECT_EQ(m_typing.g_nTypeShown, 1);
  EXPECT_EQ(dlg.Mark(), 0);

  EXPECT_EQ(dlg.Label(kIdTypeHelp)->text(),
            QStringLiteral("如果你会此单词, 输入后,可按回车, 转到下一单词\n"
                           "如果不会此单词, 可按空格+回车键显示解释, 再重新输入\n"
                           "如果掌握此单词, 输入后,可按空格+回车键, 转到下一单词"));
  EXPECT_EQ(dlg.Label(1024)->text(),
            QStringLiteral("俗话说:好记性不如烂笔头\n多打打字,既能背单词,又能提高打字速度.\n点最大化按钮,可缩小界面"));
  for (int id : {1020, 1021, 1022}) EXPECT_TRUE(dlg.Label(id)->text().isEmpty()) << id;
  EXPECT_FALSE(dlg.WordLine()->text().isEmpty());
  EXPECT_EQ(dlg.WordLine()->text(), Q(m_words.g_curEntry.strWord));
  EXPECT_TRUE(dlg.InputLine()->text().isEmpty());

  // The cast gives null both for a missing control and for one of another kind, so the next line
  // checks the two at once.
  auto* cancel = qobject_cast<QPushButton*>(dlg.Control(2));
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->text(), QStringLiteral("取消"));
  // isVisible would be false for each control of a window not yet shown; isHidden tells that this
  // button stays away when the window appears.
  EXPECT_TRUE(cancel->isHidden());

  // Places converted from dialog units with the dialog font.
  const DialogUnits du(DialogFont(8));
  EXPECT_EQ(dlg.Control(1018)->geometry(), du.Map(7, 223, 224, 31));
  EXPECT_EQ(dlg.Control(1020)->geometry(), du.Map(115, 298, 79, 14));
  EXPECT_EQ(dlg.Control(1021)->geometry(), du.Map(115, 276, 79, 13));
  EXPECT_EQ(dlg.Control(1022)->geometry(), du.Map(7, 90, 219, 59));
  EXPECT_EQ(dlg.Control(kIdTypeHelp)->geometry(), du.Map(7, 52, 227, 28));
  EXPECT_EQ(dlg.Control(1024)->geometry(), du.Map(7, 18, 201, 28));
  EXPECT_EQ(dlg.Control(1023)->geometry(), du.Map(7, 150, 404, 66));

  // Colours, fonts, plain text.
  EXPECT_EQ(dlg.WordLine()->palette().color(QPalette::WindowText), QColor(0, 0, 255));
  // Plain text keeps markup characters in a word or note from being read as formatting, and
  // without a filled background the window's own picture shows behind the letters.
  for (int id : {kIdTypeHelp, 1020, 1021, 1022, 1024}) {
    EXPECT_EQ(dlg.Label(id)->palette().color(QPalette::WindowText), QColor(128, 0, 255)) << id;
    EXPECT_EQ(dlg.Label(id)->textFormat(), Qt::PlainText) << id;
    EXPECT_FALSE(dlg.Label(id)->autoFillBackground()) << id;
  }
  EXPECT_EQ(dlg.WordLine()->font().pointSize(), 24);
  EXPECT_EQ(dlg.WordLine()->font().weight(), 600);
  EXPECT_EQ(dlg.InputLine()->font().pointSizeF(), 25.0);
  EXPECT_EQ(dlg.InputLine()->palette().color(QPalette::Text), QColor(0, 0, 255));
}

// A label the code asks for by a number the window lacks, or by the number
// of a control of another kind, is a fault of the program: it stops at once
// instead of the text going nowhere.
TEST_F(TypingWindowTest, ALabelNumberTheWindowLacksStopsTheProgram) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // In the threadsafe style the child process runs the test again from its start, so the fixture
  // and this window are built anew there.
  CTypeDlg dlg(nullptr, m_words, m_batch, m_typing, 30, m_folder, {m_pictureFailures, m_boxes});
  struct Case {
    int id;
    const char* message;
  };
  // The first two numbers belong to no control; the others belong to the input line, the check box
  // and the button, which are no labels. The messages are patterns looked for anywhere in the
  // error output, so the space after "control 2" keeps a longer number from matching.
  for (Case c : {Case{4242, "dialog template 103 has no control 4242"}, Case{0, "no control 0"},
                 Case{kIdTypeInput, "no control 1018"}, Case{kIdTypeRecall, "no control 1026"},
                 Case{kIdTypeCancel, "no control 2 "}})
    EXPECT_DEATH(dlg.Label(c.id), c.message) << c.id;
  EXPECT_EQ(dlg.Label(kIdTypeWord), dlg.WordLine());
  // Control answers a missing number with null where Label stops the program, so whoever calls
  // Control has to check.
  EXPECT_EQ(dlg.Control(4242), nullptr);
}

// The window manager's maximise (caption button or double click) switches
// the layout; the window itself never stays maximised.
TEST_F(TypingWindowTest, MaximiseSwitchesBetweenTheLayouts) {
  CTypeDlg dlg(nullptr, m_words, m_batch, m_typing, 30, m_folder, {m_pictureFailures, m_boxes});
  dlg.show();
  Settle();
  EXPECT_EQ(dlg.size(), QSize(633, 568));
  // Noted before the first switch, to prove at the end that the full layout comes back to the very
  // same places.
  const QRect word = dlg.WordRect(true), input = dlg.InputRect(true), explain = dlg.ExplainRect(true);
  const QRect help = dlg.Control(kIdTypeHelp)->geometry(), shown = dlg.Control(1021)->geometry();

  SetState(dlg, Qt::WindowMaximized);
  EXPECT_EQ(dlg.size(), QSize(633, 100));
  EXPECT_FALSE(dlg.windowState().testFlag(Qt::WindowMaximized));
  EXPECT_FALSE(m_typing.g_bTypeFullLayout);
  // The three rows fill the strip exactly: 20 for the word, a gap of 5, 20 for the input, another
  // gap of 5 and 50 for the explanation make 100.
  EXPECT_EQ(dlg.WordLine()->geometry(), QRect(0, 0, 633, 20));
  EXPECT_EQ(dlg.InputLine()->geometry(), QRect(0, 25, 633, 20));
  EXPECT_EQ(dlg.Control(1022)->geometry(), QRect(0, 50, 633, 50));
  // Unlike the counters, which merely fall outside the strip, this text is really hidden and has
  // to be shown again on the way back.
  EXPECT_FALSE(dlg.Control(1024)->isVisible());
  EXPECT_EQ(dlg.Control(1021)->geometry(), shown);  // left where it was, out of sight
  EXPECT_GE(shown.top(), 100);
  EXPECT_EQ(dlg.WordLine()->font().pointSize(), 10);
  EXPECT_EQ(dlg.WordLine()->font().weight(), 300);
  EXPECT_EQ(dlg.InputLine()->font().pointSizeF(), DialogFont(8).pointSizeF());
  EXPECT_EQ(dlg.InputLine()->palette().color(QPalette::Text), QColor(0, 0, 255));
  // Centred over the work area.
  const QRect area = dlg.screen()->availableGeometry();
  // One pixel of tolerance, since halving odd widths and heights rounds.
  EXPECT_NEAR(dlg.frameGeometry().center().x(), area.center().x(), 1);
  EXPECT_NEAR(dlg.frameGeometry().center().y(), area.center().y(), 1);

  // The same request leads back, which works only because the window dropped the maximised state
  // after the first one.
  SetState(dlg, Qt::WindowMaximized);
  EXPECT_EQ(dlg.size(), QSize(633, 568));
  EXPECT_FALSE(dlg.windowState().testFlag(Qt::WindowMaximized));
  EXPECT_TRUE(m_typing.g_bTypeFullLayout);
  EXPECT_EQ(dlg.WordLine()->geometry(), word);
  EXPECT_EQ(dlg.InputLine()->geometry(), input);
  EXPECT_EQ(dlg.Control(1022)->geometry(), explain);
  EXPECT_EQ(dlg.Control(kIdTypeHelp)->geometry(), help);
  EXPECT_TRUE(dlg.Control(1024)->isVisible());
  EXPECT_TRUE(dlg.Control(kIdTypeHelp)->isVisible());
  EXPECT_EQ(dlg.WordLine()->font().pointSize(), 24);
  EXPECT_EQ(dlg.InputLine()->font().pointSizeF(), 25.0);
  EXPECT_NEAR(dlg.frameGeometry().center().x(), area.center().x(), 1);
}

// The switch happens on the return, not on minimising: the layout flag still says full while the
// window is minimised and turns only when the normal state is back.
TEST_F(TypingWindowTest, ComingBackFromMinimisedGivesTheCompactLayout) {
  CTypeDlg dlg(nullptr, m_words, m_batch, m_typing, 30, m_folder, {m_pictureFailures, m_boxes});
  dlg.show();
  Settle();
  // Minimised from the full layout: nothing changes yet.
  SetState(dlg, Qt::WindowMinimized);
  EXPECT_TRUE(m_typing.g_bTypeFullLayout);
  SetState(dlg, Qt::WindowNoState);
  EXPECT_FALSE(m_typing.g_bTypeFullLayout);
  EXPECT_EQ(dlg.size(), QSize(633, 100));
  EXPECT_FALSE(dlg.Control(1024)->isVisible());
  EXPECT_EQ(dlg.WordLine()->geometry(), QRect(0, 0, 633, 20));
}

TEST_F(TypingWindowTest, EnterInTheInputLineIsJudged) {
  CTypeDlg dlg(nullptr, m_words, m_batch, m_typing, 30, m_folder, {m_pictureFailures, m_boxes});
  dlg.show();
  Settle();
  // Saved first, because a right answer puts the next word on the line while the explanation still
  // speaks of this one.
  const QString typed = dlg.WordLine()->text();

  Answer(dlg, typed);
  EXPECT_EQ(dlg.Mark(), kMarkRight);
  EXPECT_TRUE(dlg.MarkTimer(1).isActive());
  EXPECT_EQ(dlg.MarkTimer(1).interval(), 10000);
  EXPECT_TRUE(dlg.MarkTimer(1).isSingleShot());
  EXPECT_TRUE(dlg.InputLine()->text().isEmpty());
  EXPECT_NE(dlg.WordLine()->text(), typed);
  EXPECT_EQ(dlg.Label(1022)->text(), typed + QStringLiteral("\nr\nnote\n"));
  // Mastered words and words left: typing a word right does not master it, so it is still 0 of 5.
  // After one mastering below it reads 1 and 4.
  EXPECT_EQ(dlg.Label(1020)->text(), QStringLiteral("掌握:0 / 5"));
  EXPECT_EQ(dlg.Label(1021)->text(), QStringLiteral("显示:2 / 3"));
  EXPECT_TRUE(dlg.isVisible());  // Enter never closes the window

  Answer(dlg, QStringLiteral("nope"));
  EXPECT_EQ(dlg.Mark(), kMarkWrong);
  // A wrong answer stays in the line to be corrected, whereas a right one empties it.
  EXPECT_EQ(dlg.InputLine()->text(), QStringLiteral("nope"));
  EXPECT_TRUE(dlg.MarkTimer(2).isActive());

  // Mastered through the window, in the compact strip: one-line explanation.
  SetState(dlg, Qt::WindowMaximized);  // to the compact strip
  ASSERT_FALSE(m_typing.g_bTypeFullLayout);
  const QString word = dlg.WordLine()->text();
  const int32_t number = m_words.g_curEntry.nNumber;
  // The wide space of a Chinese input method counts as the mastering space too; the recall test
  // uses the plain one.
  Answer(dlg, word + QStringLiteral("\u3000"));
  EXPECT_TRUE(IsMastered(m_words, 0, number));
  EXPECT_EQ(dlg.Label(1022)->text(), word + QStringLiteral(" r note "));
  EXPECT_EQ(dlg.Label(1020)->text(), QStringLiteral("掌握1 / 4"));
  // The progress file has its content while the window is still open, so mastering does not wait
  // for the closing to be saved.
  EXPECT_FALSE(testing::ReadBytes(m_dir.path() / "dat/WordK1.dat").empty());
}

TEST_F(TypingWindowTest, TheRecallBoxHidesTheWordAndJudgesTheTypedWord) {
  CTypeDlg dlg(nullptr, m_words, m_batch, m_typing, 30, m_folder, {m_pictureFailures, m_boxes});
  dlg.show();
  Settle();
  QCheckBox* box = dlg.RecallBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), QStringLiteral("默写"));
  EXPECT_FALSE(box->isChecked());
  EXPECT_FALSE(dlg.Recall());
  // Right of the input line, inside the window, clear of every other control.
  const DialogUnits du(DialogFont(8));
  // The input line spans 7 to 231 in dialog units (7 + 224), so a box that starts at 240 is clear
  // of it.
  EXPECT_EQ(box->geometry(), du.Map(240, 233, 40, 10));
  EXPECT_TRUE(dlg.rect().contains(box->geometry()));
  EXPECT_GE(box->sizeHint().width(), 1);
  // The box must be at least as wide as its text needs, or the caption would be cut off.
  EXPECT_LE(box->sizeHint().width(), box->width());
  for (int id : {kIdTypeHelp, 1018, 1020, 1021, 1022, 1023, 1024})
    EXPECT_FALSE(box->geometry().intersects(dlg.Control(id)->geometry())) << id;
  EXPECT_FALSE(box->geometry().intersects(dlg.MarkArea()));

  std::vector<bool> reported;
  QObject::connect(&dlg, &CTypeDlg::RecallChanged, [&reported](bool on) { reported.push_back(on); });
  // A copy, since g_curEntry changes as soon as a word is answered right.
  const WordEntry first = m_words.g_curEntry;
  ASSERT_EQ(dlg.WordLine()->text(), Q(first.strWord));
  box->click();
  EXPECT_EQ(reported, std::vector<bool>{true});
  EXPECT_TRUE(dlg.Recall());
  // In recall the line shows the note, two spaces and the reading. The five words share both, so
  // this prompt looks the same whichever word is up.
  EXPECT_EQ(dlg.WordLine()->text(), QStringLiteral("note  r"));
  // The click took the focus to the box; it has to return to the input line so that typing can go
  // on.
  EXPECT_TRUE(dlg.InputLine()->hasFocus());

  // A wrong answer shows the word in the explanation; the word itself is right.
  Answer(dlg, QStringLiteral("note  r"));
  EXPECT_EQ(dlg.Mark(), kMarkWrong);
  EXPECT_TRUE(dlg.Label(1022)->text().startsWith(Q(first.strWord))) << dlg.Label(1022)->text().toStdString();
  Answer(dlg, Q(first.strWord));
  EXPECT_EQ(dlg.Mark(), kMarkRight);
  // Only the number shows that the window moved on, because the prompt of the next word reads the
  // same.
  EXPECT_NE(m_words.g_curEntry.nNumber, first.nNumber);
  EXPECT_EQ(dlg.WordLine()->text(), QStringLiteral("note  r"));
  // Mastering in recall: the word and a space.
  const int32_t second = m_words.g_curEntry.nNumber;
  Answer(dlg, Q(m_words.g_curEntry.strWord) + QStringLiteral(" "));
  EXPECT_TRUE(IsMastered(m_words, 0, second));

  box->click();
  EXPECT_EQ(reported, (std::vector<bool>{true, false}));
  EXPECT_EQ(dlg.WordLine()->text(), Q(m_words.g_curEntry.strWord));
}

TEST_F(TypingWindowTest, TheRecallBoxSetFromTheSettingIsNotReportedAndLiesBelowTheStrip) {
  CTypeDlg dlg(nullptr, m_words, m_batch, m_typing, 30, m_folder, {m_pictureFailures, m_boxes});
  int reports = 0;
  QObject::connect(&dlg, &CTypeDlg::RecallChanged, [&reports](bool) { ++reports; });
  // Connected before this call, so a report would be counted. Setting the box from the program
  // changes the word line just as a click does, but emits nothing.
  dlg.SetRecall(true);
  EXPECT_EQ(reports, 0);
  EXPECT_TRUE(dlg.RecallBox()->isChecked());
  EXPECT_EQ(dlg.WordLine()->text(), QStringLiteral("note  r"));
  dlg.show();
  Settle();
  SetState(dlg, Qt::WindowMaximized);  // the compact strip
  ASSERT_EQ(dlg.size(), QSize(633, 100));
  EXPECT_GE(dlg.RecallBox()->geometry().top(), 100);  // out of the strip, like the counters
  EXPECT_EQ(dlg.WordLine()->text(), QStringLiteral("note  r"));
  EXPECT_EQ(reports, 0);
}

TEST_F(TypingWindowTest, EscapeClosesTheWindow) {
  CTypeDlg dlg(nullptr, m_words, m_batch, m_typing, 30, m_folder, {m_pictureFailures, m_boxes});
  dlg.show();
  Settle();
  // The key goes to the input line, which has no use for Escape and lets it pass on to the dialog,
  // and the dialog rejects.
  PressKey(dlg.InputLine(), Qt::Key_Escape);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

TEST_F(TypingWindowTest, AMarkTimerClearsWhicheverMarkIsUp) {
  CTypeDlg dlg(nullptr, m_words, m_batch, m_typing, 30, m_folder, {m_pictureFailures, m_boxes});
  Answer(dlg, dlg.WordLine()->text());
  // The wrong answer replaces the mark but does not stop the right mark's timer, so both timers
  // now run.
  Answer(dlg, QStringLiteral("nope"));
  ASSERT_EQ(dlg.Mark(), kMarkWrong);
  ASSERT_TRUE(dlg.MarkTimer(1).isActive());

  // Timer 1 takes down the wrong mark although timer 2 belongs to it. It stops only itself, and
  // timer 2 runs on with nothing left to clear.
  dlg.OnTimer(1);  // the right mark's timer, started first, fires first
  EXPECT_EQ(dlg.Mark(), 0);
  EXPECT_FALSE(dlg.MarkTimer(1).isActive());
  EXPECT_TRUE(dlg.MarkTimer(2).isActive());

  // The timers are wired to the handler: a short one really fires.
  dlg.MarkTimer(2).setInterval(5);
  Answer(dlg, QStringLiteral("again"));
  // The 5 ms cannot have cut in yet: a timer fires only from the event loop, which has not run
  // since the answer.
  ASSERT_EQ(dlg.Mark(), kMarkWrong);
  // The limit of 5 s lies below the usual 10 s, so the mark goes in time only if the answer
  // restarted the timer with the short interval instead of setting the usual one again.
  QElapsedTimer clock;
  clock.start();
  while (dlg.Mark() != 0 && clock.elapsed() < 5000) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_EQ(dlg.Mark(), 0);
  EXPECT_FALSE(dlg.MarkTimer(2).isActive());
}

TEST_F(TypingWindowTest, MarksAreDrawnOnlyInTheFullLayout) {
  SaveMarkPictures(m_dir.path());  // no typepic folder: the window's own colour behind
  CTypeDlg dlg(nullptr, m_words, m_batch, m_typing, 30, m_folder, {m_pictureFailures, m_boxes});
  dlg.show();
  Settle();
  const QColor window = dlg.palette().color(QPalette::Window);
  Answer(dlg, QStringLiteral("nope"));  // wrong mark, no explanation
  ASSERT_EQ(dlg.Mark(), kMarkWrong);
  const QPoint at = dlg.MarkTopLeft();
  // QRect's bottom is the last row inside the line, so one more gives the first row below it, and
  // then come the 5 pixels of margin.
  EXPECT_EQ(at, QPoint(dlg.InputLine()->x() + 5, dlg.InputLine()->geometry().bottom() + 1 + 5));
  // The offset (5, 5) lies in the coloured square, which covers 4 to 7 both ways. Grabbed pixels
  // match window coordinates only at a device pixel ratio of 1.
  EXPECT_EQ(dlg.grab().toImage().pixelColor(at + QPoint(5, 5)), kWrongColour);
  // Mark area: under the input line, down to the wrong mark's height + 50.
  const QRect in = dlg.InputLine()->geometry();
  // With the wrong picture 40 high this gives a height of 85 that starts 5 below the input line,
  // so the area ends 90 below it.
  EXPECT_EQ(dlg.MarkArea(), QRect(in.x() + 5, in.y() + in.height() + 5, in.width() - 5, 40 + 50 - 5));

  SetState(dlg, Qt::WindowMaximized);  // to the compact strip
  ASSERT_FALSE(m_typing.g_bTypeFullLayout);
  // The place is asked for again because the input line has moved. The explanation is still empty,
  // so none of its letters can lie on the probed pixel.
  EXPECT_EQ(dlg.grab().toImage().pixelColor(dlg.MarkTopLeft() + QPoint(5, 5)), window);
  EXPECT_EQ(dlg.Mark(), kMarkWrong);  // still up, just not drawn

  SetState(dlg, Qt::WindowMaximized);  // back to the full layout: drawn again
  ASSERT_TRUE(m_typing.g_bTypeFullLayout);
  EXPECT_EQ(dlg.MarkTopLeft(), at);
  EXPECT_EQ(dlg.grab().toImage().pixelColor(at + QPoint(5, 5)), kWrongColour);
}

TEST_F(TypingWindowTest, EachMarkShowsItsPictureWithBlackLeftOut) {
  SaveMarkPictures(m_dir.path());
  SavePicture(Tile(), m_dir.path() / "typepic/tile.bmp");
  CTypeDlg dlg(nullptr, m_words, m_batch, m_typing, 30, m_folder, {m_pictureFailures, m_boxes});
  dlg.show();
  Settle();
  const QImage tile = Tile();
  // What the tiling alone would show at a window point; it holds because the tiles start at (0,
  // 0).
  auto background = [&](QPoint p) { return tile.pixelColor(p.x() % 2, p.y() % 2); };
  const QPoint at = dlg.MarkTopLeft();

  EXPECT_EQ(dlg.grab().toImage().pixelColor(at + QPoint(5, 5)), background(at + QPoint(5, 5)));  // no mark yet
  Answer(dlg, QStringLiteral("nope"));
  ASSERT_EQ(dlg.Mark(), kMarkWrong);
  QImage img = dlg.grab().toImage();
  EXPECT_EQ(img.pixelColor(at + QPoint(5, 5)), kWrongColour);
  // The picture's black shows the background behind it.
  EXPECT_EQ(img.pixelColor(at + QPoint(1, 1)), background(at + QPoint(1, 1)));
  // Row 30 is below the square but still inside the picture's 40 rows, so the black must be left
  // out down there as well.
  EXPECT_EQ(img.pixelColor(at + QPoint(5, 30)), background(at + QPoint(5, 30)));

  Answer(dlg, dlg.WordLine()->text());
  ASSERT_EQ(dlg.Mark(), kMarkRight);
  img = dlg.grab().toImage();
  EXPECT_EQ(img.pixelColor(at + QPoint(5, 5)), kRightColour);
  EXPECT_EQ(img.pixelColor(at + QPoint(1, 1)), background(at + QPoint(1, 1)));
}

TEST_F(TypingWindowTest, BackgroundIsTiledFromTheTopLeft) {
  SavePicture(Tile(), m_dir.path() / "typepic/tile.bmp");
  CTypeDlg dlg(nullptr, m_words, m_batch, m_typing, 30, m_folder, {m_pictureFailures, m_boxes});
  dlg.show();
  Settle();
  const QImage img = dlg.grab().toImage();
  EXPECT_EQ(img.pixelColor(0, 0), QColor(10, 20, 30));
  EXPECT_EQ(img.pixelColor(3, 0), QColor(40, 50, 60));
  EXPECT_EQ(img.pixelColor(2, 3), QColor(70, 80, 90));
  // Both coordinates are odd, so this is tile pixel (1, 1), checked close to the far corner to
  // show that the tiling reaches that far.
  EXPECT_EQ(img.pixelColor(631, 567), QColor(100, 110, 120));
}

TEST_F(TypingWindowTest, EveryOpeningStartsInTheFullLayout) {
  {
    // Both windows share m_typing, and this one leaves it in the compact layout. The second window
    // must therefore set the full layout and the shown count itself when it opens.
    CTypeDlg first(nullptr, m_words, m_batch, m_typing, 30, m_folder, {m_pictureFailures, m_boxes});
    first.show();
    Settle();
    SetState(first, Qt::WindowMaximized);
    ASSERT_FALSE(m_typing.g_bTypeFullLayout);
    first.reject();
  }
  CTypeDlg second(nullptr, m_words, m_batch, m_typing, 30, m_folder, {m_pictureFailures, m_boxes});
  second.show();
  Settle();
  EXPECT_TRUE(m_typing.g_bTypeFullLayout);
  EXPECT_EQ(second.size(), QSize(633, 568));
  EXPECT_EQ(m_typing.g_nTypeShown, 1);
  EXPECT_TRUE(second.Label(1022)->text().isEmpty());
}

TEST_F(TypingWindowTest, NothingLeftToPractiseShowsAnEmptyWordLine) {
  // Starts at 1 because the flags are indexed by word number; with the five flags set there is no
  // word left to choose.
  for (size_t n = 1; n <= m_words.g_listWords.size(); ++n) (*m_words.g_pFlags[0])[n] = 1;
  CTypeDlg dlg(nullptr, m_words, m_batch, m_typing, 30, m_folder, {m_pictureFailures, m_boxes});
  EXPECT_TRUE(dlg.WordLine()->text().isEmpty());
  // An empty answer equals the empty word line, yet it must not be judged as right: no mark
  // appears.
  Answer(dlg, QString());
  EXPECT_TRUE(dlg.WordLine()->text().isEmpty());
  EXPECT_EQ(dlg.Mark(), 0);
}

}  // namespace
}  // namespace velmarind
