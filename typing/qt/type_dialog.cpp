#include "typing/qt/type_dialog.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QResizeEvent>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include "platform/qt/dialog_units.h"
#include "platform/qt/qt_text.h"
#include "typing/qt/typing_skin.h"
#include "skins/skin_choice.h"

namespace velmarind {

namespace {

const QColor kWordColour(0, 0, 255);
const QColor kLabelColour(128, 0, 255);
const QColor kInputColour(0, 0, 255);
constexpr int kTemplatePointSize = 8;
constexpr qreal kFullInputPointSize = 25;

QLabel* MakeLabel(QWidget* parent, const QString& text, const QColor& colour) {
  auto* label = new QLabel(text, parent);
  // Word files are plain text: never let a word be taken for markup.
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setWordWrap(true);
  // No background of its own: the label's text lies straight on the
  // window's background picture.
  label->setAutoFillBackground(false);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, colour);
  label->setPalette(pal);
  return label;
}

enum class Kind { HiddenButton, Input, Label, WordLine, Check };

struct ControlSpec {
  int id;
  Kind kind;
  const char16_t* text;
  int x, y, w, h;  // dialog units
};

// Dialog template 103, in template order (also the tab order), and the
// recall box after it.
constexpr ControlSpec kTemplate103[] = {
    {kIdTypeCancel, Kind::HiddenButton, u"取消", 261, 1, 50, 14},
    {kIdTypeInput, Kind::Input, u"", 7, 223, 224, 31},
    {kIdTypeMastered, Kind::Label, u"", 115, 298, 79, 14},
    {kIdTypeShown, Kind::Label, u"", 115, 276, 79, 13},
    {kIdTypeExplain, Kind::Label, u"", 7, 90, 219, 59},
    {kIdTypeHelp, Kind::Label, kTypeHelpText, 7, 52, 227, 28},
    {kIdTypeHint, Kind::Label, kTypeHintText, 7, 18, 201, 28},
    {kIdTypeWord, Kind::WordLine, u"静态", 7, 150, 404, 66},
    // Right of the input line in the full layout; like the counters it lies
    // below the compact strip, so the strip stays as it was.
    {kIdTypeRecall, Kind::Check, u"默写", 240, 233, 40, 10},
};

// The control c of the template, made on parent at its place.
QWidget* MakeControl(QWidget* parent, const ControlSpec& c, const DialogUnits& du) {
  QWidget* w = nullptr;
  const QString text = ToQString(c.text);
  switch (c.kind) {
    case Kind::HiddenButton: {
      auto* b = new QPushButton(text, parent);
      b->setAutoDefault(false);
      b->hide();
      w = b;
      break;
    }
    case Kind::Input:
      w = new QLineEdit(parent);
      break;
    case Kind::Label:
      w = MakeLabel(parent, text, kLabelColour);
      break;
    case Kind::WordLine:
      w = MakeLabel(parent, text, kWordColour);
      break;
    case Kind::Check: {
      auto* cb = new QCheckBox(text, parent);
      QPalette pal = cb->palette();
      pal.setColor(QPalette::WindowText, kLabelColour);
      cb->setPalette(pal);
      // A click leaves the typing in the input line; Tab still reaches the box.
      cb->setFocusPolicy(Qt::TabFocus);
      w = cb;
      break;
    }
  }
  w->setGeometry(du.Map(c.x, c.y, c.w, c.h));
  return w;
}

}  // namespace

CTypeDlg::CTypeDlg(QWidget* parent, WordData& words, Batch& batch, TypingState& state, uint32_t maxWord,
                   const ProgramFolder& folder, SkinServices skins)
    : QDialog(parent),
      // Background from typepic, marks from kpic, chosen at the first paint.
      m_skin(skins, folder.PictureFolder(kTypePictureFolder), folder.PictureFolder(kMarkPictureFolder)),
      m_state(state),
      m_drill(*this, words, batch, state, maxWord, folder.root) {
  // A normal top-level window rather than a dialog-type one, so that window
  // managers offer the maximise button (some give dialogs none).
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(ToQString(kTypeCaption));
  setFont(DialogFont(kTemplatePointSize));
  CreateControls();

  for (int i = 0; i < 2; ++i) {
    m_timerMark[static_cast<size_t>(i)].setSingleShot(true);
    m_timerMark[static_cast<size_t>(i)].setInterval(kTypeMarkMs);
    connect(&m_timerMark[static_cast<size_t>(i)], &QTimer::timeout, this, [this, i] { OnTimer(i + 1); });
  }

  // The input line's two character formats: the size it was made with for
  // the compact strip, 25 point for the full layout; blue in both.
  m_cfCompact.pointSize = m_editInput->font().pointSizeF();
  m_cfCompact.colour = kInputColour;
  m_cfFull = m_cfCompact;
  m_cfFull.pointSize = kFullInputPointSize;
  ApplyCharFormat(m_cfFull);

  // The word line: 10 point light in the strip, 24 point semi-bold in the
  // full layout; otherwise the dialog font.
  m_fontWord[0] = m_staticWord->font();
  m_fontWord[0].setPointSize(10);
  m_fontWord[0].setWeight(QFont::Weight(300));
  m_fontWord[1] = m_staticWord->font();
  m_fontWord[1].setPointSize(24);
  m_fontWord[1].setWeight(QFont::Weight(600));
  m_staticWord->setFont(m_fontWord[1]);

  m_drill.Open();

  // The full rectangles are the template positions the controls have now.
  m_rcWordFull = m_staticWord->geometry();
  m_rcInputFull = m_editInput->geometry();
  m_rcExplainFull = m_staticExplain->geometry();

  // The largest size the window may take is the full layout: a window
  // manager's maximise gives exactly that, like the maximised-size request
  // of the original window. The width never changes, and the only heights
  // the window manager may offer are the two layouts' (a window of one
  // fixed size would lose its maximise button); a height that is not the
  // layout's is put back (resizeEvent).
  setMinimumSize(kTypeFullWidth, kTypeCompactHeight);
  setMaximumSize(kTypeFullWidth, kTypeFullHeight);

  // Opens in the full layout, centred (the size the original window had
  // when shown maximised).
  m_state.g_bTypeFullLayout = true;
  ApplyLayout(true);
  m_editInput->setFocus();
}

CTypeDlg::~CTypeDlg() = default;

void CTypeDlg::CreateControls() {
  const DialogUnits du(font());
  for (const ControlSpec& c : kTemplate103) m_controls.Add(c.id, MakeControl(this, c, du));
  m_btnCancel = m_controls.Get<QPushButton>(kIdTypeCancel);
  m_editInput = m_controls.Get<QLineEdit>(kIdTypeInput);
  m_staticMastered = m_controls.Get<QLabel>(kIdTypeMastered);
  m_staticShown = m_controls.Get<QLabel>(kIdTypeShown);
  m_staticExplain = m_controls.Get<QLabel>(kIdTypeExplain);
  m_staticHelp = m_controls.Get<QLabel>(kIdTypeHelp);
  m_staticHint = m_controls.Get<QLabel>(kIdTypeHint);
  m_staticWord = m_controls.Get<QLabel>(kIdTypeWord);
  m_checkRecall = m_controls.Get<QCheckBox>(kIdTypeRecall);

  connect(m_btnCancel, &QPushButton::clicked, this, &CTypeDlg::OnCancel);
  connect(m_editInput, &QLineEdit::returnPressed, this, &CTypeDlg::OnCheckInput);
  connect(m_checkRecall, &QCheckBox::toggled, this, [this](bool on) {
    if (on == m_drill.Recall()) return;
    m_drill.SetRecall(on);
    m_editInput->setFocus();
    emit RecallChanged(on);
  });
}

void CTypeDlg::SetRecall(bool on) {
  m_drill.SetRecall(on);
  const QSignalBlocker quiet(m_checkRecall);
  m_checkRecall->setChecked(on);
}

QWidget* CTypeDlg::Control(int id) const { return m_controls.Find(id); }

QLabel* CTypeDlg::Label(int id) const { return m_controls.Get<QLabel>(id); }

QTimer& CTypeDlg::MarkTimer(int id) { return m_timerMark[id == kMarkWrong ? 1 : 0]; }

// ---- layouts ---------------------------------------------------------------

// The two layouts and the window manager. On X11 the window manager owns
// maximise and restore: its caption button, a double click on the caption
// and its window menu all end as a change of the window state
// (_NET_WM_STATE_MAXIMIZED_*), which Qt reports as WindowStateChange. A
// maximised window, though, is sized and placed by the window manager (or
// the platform), not by the program, so the window never stays maximised:
// the layout is kept in g_bTypeFullLayout, and
//   maximise (button or caption double click) -> the state is put back to
//       normal at once and the layout switches: full 633 x 568 <-> compact
//       strip 633 x 100, centred on the screen;
//   coming back from being minimised          -> compact strip;
//   minimise                                  -> nothing.
// So the caption always offers the maximise button, which is what the hint
// label tells the user to press to make the window small. The maximum size
// hint (633 x 568) keeps the short maximised moment from filling the screen.
void CTypeDlg::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange || m_bDroppingMaximised) return;
  const Qt::WindowStates old = static_cast<QWindowStateChangeEvent*>(event)->oldState();
  const Qt::WindowStates now = windowState();
  if (now.testFlag(Qt::WindowMinimized)) return;
  const bool fromMinimised = old.testFlag(Qt::WindowMinimized);
  const bool maximised = now.testFlag(Qt::WindowMaximized) && !old.testFlag(Qt::WindowMaximized);
  if (now.testFlag(Qt::WindowMaximized)) {
    m_bDroppingMaximised = true;
    setWindowState(now & ~Qt::WindowMaximized);
    m_bDroppingMaximised = false;
  }
  if (fromMinimised) {
    ApplyLayout(false);
  } else if (maximised) {
    // Some platforms echo the maximised state once more after it was put
    // back; one maximise is one switch.
    if (m_clockSwitch.isValid() && m_clockSwitch.elapsed() < kSwitchEchoMs) return;
    m_clockSwitch.start();
    ApplyLayout(!m_state.g_bTypeFullLayout);
  }
}

void CTypeDlg::showEvent(QShowEvent* event) {
  if (QWindow* handle = windowHandle()) {
    // Heights 100 + k * 468 only (the native window exists from now on).
    handle->setBaseSize(QSize(kTypeFullWidth, kTypeCompactHeight));
    handle->setSizeIncrement(QSize(1, kTypeFullHeight - kTypeCompactHeight));
  }
  QDialog::showEvent(event);
  if (m_bPlacedOnce || event->spontaneous()) return;
  m_bPlacedOnce = true;
  // The platform applies the opening state once the window is shown.
  m_nSizeCorrections = kSizeCorrections;
  QTimer::singleShot(0, this, [this] { PlaceWindow(LayoutHeight()); });
}

// The controls are placed by the layout switch only, and each layout has
// one size. A platform that maximises to the whole screen (ignoring the
// maximum size) resizes the window after the state change, and the user may
// drag the frame's border: the layout's size is put back, a bounded number
// of times in a row, so that a window manager that insists is not fought.
void CTypeDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (windowState().testFlag(Qt::WindowMinimized)) return;
  if (size() == QSize(kTypeFullWidth, LayoutHeight())) {
    m_nSizeCorrections = kSizeCorrections;
    return;
  }
  if (m_nSizeCorrections <= 0 || !isVisible()) return;
  --m_nSizeCorrections;
  QTimer::singleShot(0, this, [this] {
    if (windowState().testFlag(Qt::WindowMinimized)) return;
    if (size() == QSize(kTypeFullWidth, LayoutHeight())) return;
    // Just after a switch the window is centred anew; a dragged border
    // only gives the size back.
    if (m_clockLayout.isValid() && m_clockLayout.elapsed() < kSwitchSettleMs)
      PlaceWindow(LayoutHeight());
    else
      resize(kTypeFullWidth, LayoutHeight());
  });
}

int CTypeDlg::LayoutHeight() const { return m_state.g_bTypeFullLayout ? kTypeFullHeight : kTypeCompactHeight; }

void CTypeDlg::PlaceWindow(int height) {
  const QSize size(kTypeFullWidth, height);
  QWindow* handle = windowHandle();
  const QMargins frame = handle != nullptr ? handle->frameMargins() : QMargins();
  QRect target(QPoint(0, 0), size);
  // Centred over the work area: the main window is hidden while the drill runs.
  QScreen* scr = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  if (scr != nullptr) {
    const QRect area = scr->availableGeometry();
    const int outerW = size.width() + frame.left() + frame.right();
    const int outerH = size.height() + frame.top() + frame.bottom();
    target.moveTopLeft(QPoint(area.x() + (area.width() - outerW) / 2 + frame.left(),
                              area.y() + (area.height() - outerH) / 2 + frame.top()));
  }
  if (geometry() == target) return;
  setGeometry(target);
}

void CTypeDlg::ApplyLayout(bool full) {
  m_nSizeCorrections = kSizeCorrections;
  m_clockLayout.start();
  PlaceWindow(full ? kTypeFullHeight : kTypeCompactHeight);
  m_staticWord->setGeometry(full ? m_rcWordFull : m_rcWordCompact);
  m_editInput->setGeometry(full ? m_rcInputFull : m_rcInputCompact);
  m_staticExplain->setGeometry(full ? m_rcExplainFull : m_rcExplainCompact);
  ApplyCharFormat(full ? m_cfFull : m_cfCompact);
  m_staticWord->setFont(m_fontWord[full ? 1 : 0]);
  m_staticHint->setVisible(full);
  // The other labels keep their places; the help text would show through
  // the strip's explanation line, so it goes with the hint.
  m_staticHelp->setVisible(full);
  m_state.g_bTypeFullLayout = full;
  update();
}

void CTypeDlg::ApplyCharFormat(const TypeCharFormat& cf) {
  QFont f = m_editInput->font();
  f.setPointSizeF(cf.pointSize);
  m_editInput->setFont(f);
  QPalette pal = m_editInput->palette();
  pal.setColor(QPalette::Text, cf.colour);
  m_editInput->setPalette(pal);
}

// ---- drill -----------------------------------------------------------------

void CTypeDlg::OnCheckInput() { m_drill.OnCheckInput(); }

Text CTypeDlg::WordText() const { return FromQString(m_staticWord->text()); }

void CTypeDlg::SetWordText(TextView text) { m_staticWord->setText(ToQString(text)); }

Text CTypeDlg::InputText() const { return FromQString(m_editInput->text()); }

void CTypeDlg::SetInputText(TextView text) { m_editInput->setText(ToQString(text)); }

void CTypeDlg::SetLabelText(int id, TextView text) {
  QLabel* label = Label(id);
  label->setText(ToQString(text));
  update(label->geometry());
}

void CTypeDlg::RepaintWordArea() { update(m_staticWord->geometry()); }

void CTypeDlg::RepaintMarkArea() { update(MarkArea()); }

// ---- marks -----------------------------------------------------------------

void CTypeDlg::ShowMark(int mark) {
  if (mark != kMarkRight && mark != kMarkWrong) return;
  m_nMark = mark;
  MarkTimer(mark).start();  // restarts a running timer
  RepaintMarkArea();
}

void CTypeDlg::OnTimer(int id) {
  if (id != kMarkRight && id != kMarkWrong) return;
  MarkTimer(id).stop();
  m_nMark = kMarkNone;
  RepaintMarkArea();
}

QPoint CTypeDlg::MarkTopLeft() const {
  const QRect in = m_editInput->geometry();
  return QPoint(in.x() + 5, in.y() + in.height() + 5);
}

QRect CTypeDlg::MarkArea() const {
  const QRect in = m_editInput->geometry();
  const QPoint tl = MarkTopLeft();
  const int right = in.x() + in.width();
  const int bottom = in.y() + in.height() + m_skin.WrongMarkHeight() + 50;
  return QRect(tl.x(), tl.y(), right - tl.x(), bottom - tl.y());
}

void CTypeDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  TypePaintState state;
  state.client = rect();
  state.nMark = m_nMark;
  state.bFullLayout = m_state.g_bTypeFullLayout;
  state.markTopLeft = MarkTopLeft();
  m_skin.Paint(p, *this, state);
}

}  // namespace velmarind
