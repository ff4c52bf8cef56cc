// The typing window "打字泡泡" (dialog 103): the word line, the input line,
// the explanation and the two counters, in a full layout (633 x 568) and a
// compact strip (633 x 100); the window manager's maximise switches between
// them (see changeEvent).
//
// Use from the main dialog:
//   CTypeDlg dlg(nullptr, maxWord);   // draws the first entry
//   hide(); dlg.exec(); show();
//   status from FinishTypingDrill() (saves the level's progress file)
#pragma once

#include <QColor>
#include <QDialog>
#include <QElapsedTimer>
#include <QFont>
#include <QRect>
#include <QTimer>
#include <array>
#include <cstdint>

#include "platform/program_folder.h"
#include "platform/qt/dialog_controls.h"
#include "typing/qt/typing_skin.h"
#include "typing/type_drill.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velmarind {

inline constexpr int kTypeFullWidth = 633;
inline constexpr int kTypeFullHeight = 568;
inline constexpr int kTypeCompactHeight = 100;
inline constexpr int kTypeMarkMs = 10000;

// Control numbers of the window besides the drill's (type_drill.h): the
// hidden cancel button, and numbers of its own for the help text (none in
// dialog template 103) and the recall box (not in the template).
inline constexpr int kIdTypeCancel = 2;
inline constexpr int kIdTypeHelp = 1025;
inline constexpr int kIdTypeRecall = 1026;

inline constexpr char16_t kTypeCaption[] = u"打字泡泡";
inline constexpr char16_t kTypeHelpText[] =
    u"如果你会此单词, 输入后,可按回车, 转到下一单词\n"
    u"如果不会此单词, 可按空格+回车键显示解释, 再重新输入\n"
    u"如果掌握此单词, 输入后,可按空格+回车键, 转到下一单词";
inline constexpr char16_t kTypeHintText[] =
    u"俗话说:好记性不如烂笔头\n多打打字,既能背单词,又能提高打字速度.\n点最大化按钮,可缩小界面";

// The input line's character format: text size and colour.
struct TypeCharFormat {
  qreal pointSize = 0;
  QColor colour;
};

class CTypeDlg : public QDialog, private ITypeView {
  Q_OBJECT

 public:
  // words, batch, state: the word data, the batch and the drill's state the
  // window and its drill work on (see TypeDrill). folder: the program
  // folder whose progress files the drill saves and whose typepic/kpic
  // pictures the skin shows. The background and the marks are the skin's
  // (typing_skin.h), chosen at the first paint; skins: the run's failed
  // pictures and the box that tells one.
  CTypeDlg(QWidget* parent, WordData& words, Batch& batch, TypingState& state, uint32_t maxWord,
           const ProgramFolder& folder, SkinServices skins);
  ~CTypeDlg() override;

  // The judged answers' entries are spoken through speech (none: silent).
  void SetSpeech(WordSpeech* speech) { m_drill.SetSpeech(speech); }
  void SetReviews(ReviewSchedule* reviews) { m_drill.SetReviews(reviews); }

  // The recall box "默写" (the drill's recall mode), ticked or not as the
  // user left it; a click on it is reported by RecallChanged.
  void SetRecall(bool on);
  bool Recall() const { return m_drill.Recall(); }
  QCheckBox* RecallBox() const { return m_checkRecall; }

  // The controls by number: 2, 1018, 1020..1026 (nullptr for another).
  QWidget* Control(int id) const;
  // The label with number id (1020..1025); another number stops the program.
  QLabel* Label(int id) const;
  QLineEdit* InputLine() const { return m_editInput; }
  QLabel* WordLine() const { return m_staticWord; }

  int Mark() const { return m_nMark; }
  // The mark timers (1 right, 2 wrong), one-shot, 10 seconds.
  QTimer& MarkTimer(int id);
  // Area under the input line where the mark shows (client coordinates).
  QRect MarkArea() const;
  QPoint MarkTopLeft() const;

  // Layout rectangles (client coordinates).
  QRect WordRect(bool full) const { return full ? m_rcWordFull : m_rcWordCompact; }
  QRect InputRect(bool full) const { return full ? m_rcInputFull : m_rcInputCompact; }
  QRect ExplainRect(bool full) const { return full ? m_rcExplainFull : m_rcExplainCompact; }

 signals:
  // The user ticked or cleared the recall box.
  void RecallChanged(bool on);

 public slots:
  void OnCheckInput();
  void OnCancel() { reject(); }
  // A mark timer fired: the mark is cleared, whichever is up.
  void OnTimer(int id);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // ITypeView
  Text WordText() const override;
  void SetWordText(TextView text) override;
  Text InputText() const override;
  void SetInputText(TextView text) override;
  void SetLabelText(int id, TextView text) override;
  void ShowMark(int mark) override;
  void RepaintWordArea() override;
  void RepaintMarkArea() override;

  void CreateControls();
  void ApplyLayout(bool full);
  void PlaceWindow(int height);
  int LayoutHeight() const;
  void ApplyCharFormat(const TypeCharFormat& cf);

  // Background and marks.
  CTypeSkin m_skin;

  int32_t m_nMark = kMarkNone;
  QRect m_rcWordCompact{0, 0, kTypeFullWidth, 20};
  QRect m_rcWordFull;
  QRect m_rcInputCompact{0, 25, kTypeFullWidth, 20};
  QRect m_rcInputFull;
  QRect m_rcExplainCompact{0, 50, kTypeFullWidth, 50};
  QRect m_rcExplainFull;
  TypeCharFormat m_cfCompact;
  TypeCharFormat m_cfFull;
  std::array<QFont, 2> m_fontWord;
  // Every control of the template by number, and those the window works
  // with, typed, found once when they are made.
  DialogControls m_controls{103};
  QLineEdit* m_editInput = nullptr;
  QLabel* m_staticWord = nullptr;

  QPushButton* m_btnCancel = nullptr;
  QLabel* m_staticMastered = nullptr;
  QLabel* m_staticShown = nullptr;
  QLabel* m_staticExplain = nullptr;
  QLabel* m_staticHelp = nullptr;
  QLabel* m_staticHint = nullptr;
  QCheckBox* m_checkRecall = nullptr;
  std::array<QTimer, 2> m_timerMark;
  bool m_bPlacedOnce = false;
  static constexpr int kSizeCorrections = 2;
  int m_nSizeCorrections = 0;
  bool m_bDroppingMaximised = false;
  static constexpr int kSwitchEchoMs = 250;
  static constexpr int kSwitchSettleMs = 1000;
  QElapsedTimer m_clockSwitch;
  QElapsedTimer m_clockLayout;  // since the last layout change

  TypingState& m_state;
  TypeDrill m_drill;
};

}  // namespace velmarind
