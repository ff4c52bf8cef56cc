#include "app/qt/velmarind_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <climits>
#include <optional>

#include "about/qt/about_dialog.h"
#include "app/data_exchange.h"
#include "app/dialog_state.h"
#include "app/no_tray_message.h"
#include "app/portal_memory.h"
#include "app/qt/import_dialog.h"
#include "platform/autostart.h"
#include "platform/message_box.h"
#include "platform/qt/app_icon.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/log.h"
#include "platform/qt/qt_desktop.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/window_visibility.h"
#include "core/files.h"
#include "core/random.h"
#include "review/batch.h"
#include "review/qt/qt_speaker.h"
#include "platform/desktop_shortcut.h"
#include "platform/qt/boss_key_filter.h"
#include "platform/qt/gsettings_store.h"
#include "skins/qt/skin_background.h"
#include "skins/skin_choice.h"
#include "tray/qt/qt_tray_shell.h"
#include "tray/qt/tray_animation.h"
#include "tray/qt/tray_desktop.h"
#include "typing/qt/type_dialog.h"
#include "typing/type_drill.h"
#include "words/levels.h"
#include "words/progress.h"
#include "words/word_file.h"
#include "words/word_list.h"

namespace velmarind {

namespace {

// Short names for the text bridge, used all over the dialog.
constexpr auto& Q = ToQString;
constexpr auto& T = FromQString;

enum class Kind { DefButton, Button, HiddenButton, Edit, Check, Label, CentredLabel, Group, Combo };

struct ControlSpec {
  int id;  // 0: a label without id
  Kind kind;
  const char16_t* text;
  int x, y, w, h;
  int bitmap;  // resource number of the button's picture, 0 none
};

// Dialog template 102, in template order (also the tab order).
constexpr ControlSpec kTemplate102[] = {
    {CVelmarindDlg::IDOK, Kind::DefButton, u"开始", 92, 191, 50, 18, 134},
    {CVelmarindDlg::IDCANCEL, Kind::HiddenButton, u"取消", 146, 90, 50, 18, 0},
    {CVelmarindDlg::IDC_TIME1, Kind::Edit, u"", 58, 44, 17, 14, 0},
    {CVelmarindDlg::IDC_P1_WORD, Kind::Check, u"日文", 59, 61, 31, 10, 0},
    {CVelmarindDlg::IDC_P1_READING, Kind::Check, u"假名", 59, 87, 32, 10, 0},
    {CVelmarindDlg::IDC_P1_POS, Kind::Check, u"词性", 59, 74, 32, 10, 0},
    {CVelmarindDlg::IDC_P1_NOTE, Kind::Check, u"注释", 59, 100, 32, 10, 0},
    {CVelmarindDlg::IDC_TWO_PARTS, Kind::Check, u"分两部分显示", 169, 6, 64, 10, 0},
    {CVelmarindDlg::IDC_P2_WORD, Kind::Check, u"日文", 198, 61, 31, 10, 0},
    {CVelmarindDlg::IDC_P2_READING, Kind::Check, u"假名", 198, 87, 32, 10, 0},
    {CVelmarindDlg::IDC_P2_POS, Kind::Check, u"词性", 198, 74, 32, 10, 0},
    {CVelmarindDlg::IDC_P2_NOTE, Kind::Check, u"注释", 198, 100, 32, 10, 0},
    {0, Kind::Label, u"秒", 81, 47, 9, 8, 0},
    {CVelmarindDlg::IDC_GROUP1, Kind::Group, u"", 6, 31, 85, 82, 0},
    {CVelmarindDlg::IDC_GROUP2, Kind::Group, u"", 143, 31, 89, 82, 0},
    {CVelmarindDlg::IDC_ABOUT, Kind::Button, u"关于", 179, 162, 50, 18, 131},
    {CVelmarindDlg::IDC_EXIT, Kind::Button, u"退出", 179, 133, 50, 18, 133},
    {CVelmarindDlg::IDC_LEVEL, Kind::Combo, u"", 51, 4, 105, 208, 0},
    {0, Kind::Label, u"选择级别", 7, 6, 33, 8, 0},
    {CVelmarindDlg::IDC_TIME2, Kind::Edit, u"", 198, 44, 18, 14, 0},
    {0, Kind::Label, u"秒", 221, 47, 9, 8, 0},
    {CVelmarindDlg::IDC_RELEARN, Kind::Button, u"重背掌握单词", 178, 191, 50, 18, 132},
    {0, Kind::Label, u"等候时间:", 148, 45, 37, 8, 0},
    {0, Kind::Label, u"等候时间:", 10, 46, 37, 8, 0},
    {0, Kind::Label, u"显示选项:", 10, 76, 37, 8, 0},
    {0, Kind::Label, u"显示选项:", 148, 75, 37, 8, 0},
    {CVelmarindDlg::IDC_STATUS, Kind::Label, u"", 10, 137, 144, 8, 0},
    {0, Kind::Label, u"加油哇!只要每天抽点时间,很快就会把单词背完!!", 4, 117, 177, 8, 0},
    {CVelmarindDlg::IDC_TYPING, Kind::Button, u"打字", 6, 191, 50, 18, 130},
    {0, Kind::Label, u"按下老板键Shift+~ (Esc下面那个键)隐藏\n再按下,显示界面", 10, 162, 155, 23, 0},
    {0, Kind::Label, u"第1部分小泡泡设置", 14, 25, 69, 8, 0},
    {0, Kind::Label, u"第2部分小泡泡设置", 155, 25, 69, 8, 0},
    {0, Kind::Label, u"本次数量", 98, 25, 33, 8, 0},
    {CVelmarindDlg::IDC_MAXWORD, Kind::Edit, u"", 97, 45, 39, 14, 0},
    {0, Kind::CentredLabel, u"注意:", 95, 69, 43, 11, 0},
    {CVelmarindDlg::IDC_GROUP_BATCH, Kind::Group, u"", 91, 31, 52, 82, 0},
    {0, Kind::CentredLabel, u"一次背单词量不宜太多哦！", 94, 83, 49, 25, 0},
    {CVelmarindDlg::IDC_AUTORUN, Kind::Check, u"开机运行", 188, 117, 48, 10, 0},
};

const QColor kLabelColour(128, 0, 255);
constexpr char16_t kNoTrayCaption[] = u"没有找到系统托盘";

// A value of [Setting] stored at once that did not reach the disk. The
// user is not told then (Exit tells what it cannot store): the log has it,
// and the file's own failure with its cause.
void LogSettingNotStored(const CProfile& profile, TextView key) {
  qCWarning(lcFiles).noquote() << "setting" << ToQString(key) << "not stored in" << LogPath(profile.File());
}

}  // namespace

CVelmarindDlg::CVelmarindDlg(AppEnvironment env, QWidget* parent)
    : QDialog(parent),
      m_env(std::move(env)),
      m_boxes(m_env.messageBoxes != nullptr ? *m_env.messageBoxes : m_silentBoxes),
      m_desktop(m_env.desktop != nullptr ? *m_env.desktop : ApplicationDesktop()) {
  setWindowTitle(QStringLiteral("Tobrelunv1.3"));
  // A fixed-size dialog with a caption and a system menu, no minimise or
  // maximise boxes.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setWindowIcon(AppIcon());
  setFont(DialogFont(9));
  BuildControls();
  ITrayShell* shell = m_env.trayShell;
  if (!shell) {
    m_qtTrayShell = std::make_unique<QtTrayShell>(AppIcon(), m_desktop);
    // The shell's callback message 32778 goes to the tray object's handler.
    m_qtTrayShell->SetEventCallback([this](uint32_t wParam, uint32_t lParam) { OnIconNotify(wParam, lParam); });
    m_trayHostWatcher = std::make_unique<TrayHostWatcher>([this] { OnTrayHostAppeared(); }, &m_desktop);
    // The shell reports the hosts that the X11 tray's announcement does not
    // (a StatusNotifierWatcher's host, the end of its grace).
    m_qtTrayShell->SetHostReadyCallback([this] { OnTrayHostAppeared(); });
    shell = m_qtTrayShell.get();
  }
  m_tray = std::make_unique<CSystemTray>(*shell);
  m_speaker = m_env.speaker;
  if (!m_speaker) {
    // Made idle: the speech service is asked for only when the option is on
    // or its menu item is shown.
    m_qtSpeaker = std::make_unique<QtSpeaker>();
    m_speaker = m_qtSpeaker.get();
  }
  m_session = std::make_unique<velmarind::Session>(*this, *m_speaker, std::move(m_env.folder));
  if (m_qtTrayShell) m_qtTrayShell->SetMenuExtension([this](QMenu& menu) { AddReviewActions(menu); });
  m_timer1.setTimerType(Qt::CoarseTimer);
  connect(&m_timer1, &QTimer::timeout, this, [this] { OnTimer(); });
  m_background = std::make_unique<SkinBackground>(SkinServices{m_pictureFailures, m_boxes},
                                                  m_session->Folder().PictureFolder(kMainPictureFolder).string());
  m_storeTimer.setSingleShot(true);
  m_storeTimer.setInterval(kStoreDelayMs);
  connect(&m_storeTimer, &QTimer::timeout, this, [this] { StoreNow(); });
}

CVelmarindDlg::~CVelmarindDlg() = default;

namespace {

// The control c of the template, made on parent at its place.
QWidget* MakeControl(QWidget* parent, const ControlSpec& c, const DialogUnits& du, const QPalette& labelPalette) {
  QWidget* w = nullptr;
  const QString text = Q(c.text);
  QRect r = du.Map(c.x, c.y, c.w, c.h);
  switch (c.kind) {
    case Kind::DefButton:
    case Kind::Button:
    case Kind::HiddenButton: {
      auto* b = new QPushButton(parent);
      b->setAccessibleName(text);
      if (c.bitmap) {
        // The button shows only its picture; its text is its name.
        b->setIcon(ButtonPicture(c.bitmap));
        b->setIconSize(QSize(75, 28));
      } else {
        b->setText(text);
      }
      // A push button with the focus is the one Enter presses (and is
      // drawn as the default meanwhile); elsewhere Enter presses "开始".
      b->setAutoDefault(true);
      if (c.kind == Kind::DefButton) b->setDefault(true);
      if (c.kind == Kind::HiddenButton) b->hide();
      w = b;
      break;
    }
    case Kind::Edit: {
      auto* e = new QLineEdit(parent);
      e->setAlignment(Qt::AlignCenter);
      e->setMaxLength(32767);
      w = e;
      break;
    }
    case Kind::Check: {
      auto* cb = new QCheckBox(text, parent);
      cb->setPalette(labelPalette);
      w = cb;
      break;
    }
    case Kind::Label:
    case Kind::CentredLabel: {
      auto* l = new QLabel(text, parent);
      l->setPalette(labelPalette);
      l->setAlignment((c.kind == Kind::CentredLabel ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
      l->setWordWrap(c.kind == Kind::CentredLabel);
      l->setAttribute(Qt::WA_TranslucentBackground);
      w = l;
      break;
    }
    case Kind::Group: {
      auto* g = new QGroupBox(parent);
      g->setFlat(false);
      w = g;
      break;
    }
    case Kind::Combo: {
      auto* cb = new QComboBox(parent);
      cb->setEditable(true);  // drop-down with an edit field
      cb->setInsertPolicy(QComboBox::NoInsert);
      cb->setMaxVisibleItems(std::max(1, (du.Y(c.h) - du.Y(14)) / std::max(1, parent->fontMetrics().height())));
      r.setHeight(std::max(du.Y(14), cb->sizeHint().height()));
      w = cb;
      break;
    }
  }
  w->setGeometry(r);
  return w;
}

}  // namespace

void CVelmarindDlg::BuildControls() {
  DialogUnits du(font());
  setFixedSize(du.X(237), du.Y(217));
  QPalette labelPalette = palette();
  labelPalette.setColor(QPalette::WindowText, kLabelColour);
  labelPalette.setColor(QPalette::ButtonText, kLabelColour);

  QWidget* previous = nullptr;
  for (const ControlSpec& c : kTemplate102) {
    QWidget* w = MakeControl(this, c, du, labelPalette);
    if (c.id) m_controls.Add(c.id, w);
    if (w->focusPolicy() != Qt::NoFocus) {
      if (previous) QWidget::setTabOrder(previous, w);
      previous = w;
    }
  }
  // Groups were created after some of the controls they frame: keep them
  // behind everything else.
  for (int id : {IDC_GROUP1, IDC_GROUP2, IDC_GROUP_BATCH}) m_controls.Get<QGroupBox>(id)->lower();

  m_ui.start = m_controls.Get<QPushButton>(IDOK);
  m_ui.edits = {m_controls.Get<QLineEdit>(IDC_TIME1), m_controls.Get<QLineEdit>(IDC_TIME2),
                m_controls.Get<QLineEdit>(IDC_MAXWORD)};
  m_ui.twoParts = m_controls.Get<QCheckBox>(IDC_TWO_PARTS);
  m_ui.autoRun = m_controls.Get<QCheckBox>(IDC_AUTORUN);
  m_ui.part1 = {m_controls.Get<QCheckBox>(IDC_P1_WORD), m_controls.Get<QCheckBox>(IDC_P1_READING),
                m_controls.Get<QCheckBox>(IDC_P1_NOTE), m_controls.Get<QCheckBox>(IDC_P1_POS)};
  m_ui.part2 = {m_controls.Get<QCheckBox>(IDC_P2_WORD), m_controls.Get<QCheckBox>(IDC_P2_READING),
                m_controls.Get<QCheckBox>(IDC_P2_NOTE), m_controls.Get<QCheckBox>(IDC_P2_POS)};
  m_ui.level = m_controls.Get<QComboBox>(IDC_LEVEL);
  m_ui.status = m_controls.Get<QLabel>(IDC_STATUS);

  connect(m_ui.start, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_controls.Get<QPushButton>(IDCANCEL), &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_controls.Get<QPushButton>(IDC_EXIT), &QPushButton::clicked, this, [this] { OnExit(); });
  connect(m_controls.Get<QPushButton>(IDC_ABOUT), &QPushButton::clicked, this, [this] { OnAbout(); });
  connect(m_controls.Get<QPushButton>(IDC_RELEARN), &QPushButton::clicked, this, [this] { OnResetMastered(); });
  connect(m_controls.Get<QPushButton>(IDC_TYPING), &QPushButton::clicked, this, [this] { OnTyping(); });
  connect(m_ui.twoParts, &QCheckBox::clicked, this, [this] { OnTwoParts(); });
  connect(m_ui.autoRun, &QCheckBox::clicked, this, [this] { OnAutoRun(); });
  connect(m_ui.level, QOverload<int>::of(&QComboBox::activated), this, [this](int) { OnLevelChosen(); });
  // What the user changes is stored soon after the change.
  for (size_t i = 0; i < m_ui.edits.size(); ++i) {
    connect(m_ui.edits[i], &QLineEdit::textEdited, this, [this, i] { OnEditChanged(i); });
  }
  connect(m_ui.twoParts, &QCheckBox::clicked, this, [this] { OnDisplayBoxChanged(); });
  for (const auto& part : {m_ui.part1, m_ui.part2}) {
    for (QCheckBox* box : part) connect(box, &QCheckBox::clicked, this, [this] { OnDisplayBoxChanged(); });
  }
}

QWidget* CVelmarindDlg::Control(int id) const { return m_controls.Find(id); }

bool CVelmarindDlg::IsChecked(int id) const { return m_controls.Get<QCheckBox>(id)->isChecked(); }

void CVelmarindDlg::SetChecked(int id, bool on) { m_controls.Get<QCheckBox>(id)->setChecked(on); }

void CVelmarindDlg::SetBoxes(const std::array<QCheckBox*, 4>& boxes, const PartBoxes& on) {
  boxes[0]->setChecked(on.word);
  boxes[1]->setChecked(on.reading);
  boxes[2]->setChecked(on.note);
  boxes[3]->setChecked(on.pos);
}

bool CVelmarindDlg::UpdateData(bool saveAndValidate) {
  SessionNumbers& numbers = m_session->Numbers();
  if (!saveAndValidate) {
    m_ui.edits[0]->setText(QString::number(numbers.time1));
    m_ui.edits[1]->setText(QString::number(numbers.time2));
    m_ui.edits[2]->setText(QString::number(numbers.maxWord));
    // A value wider than its narrow edit shows from its start.
    for (QLineEdit* edit : m_ui.edits) edit->setCursorPosition(0);
    return true;
  }
  std::array<Text, 3> texts;
  for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = T(m_ui.edits[i]->text());
  ExchangeResult result = ReadEdits(texts, numbers.time1, numbers.time2, numbers.maxWord);
  if (result.ok) return true;
  m_boxes.Show(result.message, u"", MessageIcon::Warning, MessageButtons::Ok);
  QLineEdit* failed = m_ui.edits[static_cast<size_t>(result.failedIndex)];
  failed->setFocus();
  failed->selectAll();
  return false;
}

void CVelmarindDlg::reject() { OnOK(); }  // Esc

void CVelmarindDlg::closeEvent(QCloseEvent* event) {
  // The close box starts the review like Enter and Esc; only Exit ends.
  event->ignore();
  OnOK();
}

void CVelmarindDlg::contextMenuEvent(QContextMenuEvent* event) {
  // X11 gives a program no system menu of its own: the About item lives in
  // the dialog's context menu and reaches the same command.
  QMenu menu(this);
  QAction* about = menu.addAction(QStringLiteral("关于 Velmarind(&A)..."));
  // Beside it the option of speaking the words; showing it asks for the
  // speech service, whose answer may change the item while it shows.
  QAction* speak = menu.addAction(QString());
  speak->setCheckable(true);
  speak->setChecked(m_session->Speech().Enabled());
  auto showState = [this, speak] {
    const SpeakMenuItem item = SpeakItem();
    speak->setText(Q(item.text));
    speak->setEnabled(item.enabled);
  };
  showState();
  m_speaker->Open();
  if (m_qtSpeaker) connect(m_qtSpeaker.get(), &QtSpeaker::ServiceChanged, speak, showState);
  QAction* import = menu.addAction(QStringLiteral("导入词表(&I)..."));
  AddReviewActions(menu);
  QAction* chosen = menu.exec(event->globalPos());
  if (chosen == import) OnImport();
  else if (chosen == about) OnSysCommand(kAboutCommand);
  else if (chosen == speak) OnSpeak(speak->isChecked());
}

void CVelmarindDlg::AddReviewActions(QMenu& menu) {
  QAction* review = menu.addAction(QStringLiteral("复习已掌握的单词"));
  review->setCheckable(true);
  QAction* undo = menu.addAction(QStringLiteral("撤销上次掌握"));
  QAction* stats = menu.addAction(QStringLiteral("学习统计"));
  connect(stats, &QAction::triggered, this, [this] { OnStatistics(); });
  // The icon's menu lives on: its items show the state of each opening.
  auto showState = [this, review, undo] {
    review->setChecked(m_session->Reviews().Option());
    undo->setEnabled(m_session->Reviews().Last().has_value());
  };
  showState();
  connect(&menu, &QMenu::aboutToShow, review, showState);
  connect(review, &QAction::triggered, this, [this](bool on) { OnReviewOption(on); });
  connect(undo, &QAction::triggered, this, [this] { OnUndoLast(); });
}

void CVelmarindDlg::OnReviewOption(bool on) {
  if (!m_session->SetReviewing(on)) {
    qCWarning(lcFiles).noquote() << "setting Review not stored in" << LogPath(m_session->Profile().File());
  }
}

void CVelmarindDlg::OnStatistics() {
  if (!m_statsDlg) {
    m_statsSource = std::make_unique<SessionStats>(*m_session);
    m_statsDlg = std::make_unique<CStatsDlg>(*m_statsSource);
    m_statsDlg->setWindowIcon(windowIcon());
  } else {
    m_statsDlg->Refresh();
  }
  m_statsDlg->show();
  m_statsDlg->raise();
  m_statsDlg->activateWindow();
}

void CVelmarindDlg::OnUndoLast() {
  if (m_pTypeDlg) return;  // the drill owns the batch meanwhile
  if (!m_session->UndoLast()) qCInfo(lcFiles) << "nothing to take back";
}

void CVelmarindDlg::TellReviewStoreOnce() {
  if (!m_session->ReviewStoreSetAside().empty()) {
    qCWarning(lcFiles).noquote() << "the review store was damaged and set aside as"
                                 << LogPath(m_session->ReviewStoreSetAside());
  }
  const std::string& problem = m_session->ReviewStoreProblem();
  if (problem.empty()) return;
  qCWarning(lcFiles).noquote() << "no reviews this run:" << QString::fromStdString(problem);
  // Told once, and only to someone who asked for reviews.
  if (!m_session->Reviews().Option()) return;
  m_boxes.Show(u"复习记录无法打开,本次运行不安排复习。\n" + T(QString::fromStdString(problem)), u"",
                      MessageIcon::Warning, MessageButtons::Ok);
}

SpeakMenuItem CVelmarindDlg::SpeakItem() const {
  const LevelLanguage language = m_session->Speech().LanguageOfLevel(m_session->Words().g_nCurLevel);
  return SpeakMenuItemFor(m_speaker->Service(), m_speaker->HasVoice(language), language);
}

void CVelmarindDlg::OnSpeak(bool on) {
  if (!m_session->SetSpeaking(on)) LogSettingNotStored(m_session->Profile(), u"Speak");
  if (on) m_speaker->Open();
}

void CVelmarindDlg::OnSysCommand(int command) {
  if ((command & 0xFFF0) == kAboutCommand) OnAbout();
}

void CVelmarindDlg::OnTwoParts() {
  const bool on = m_ui.twoParts->isChecked();
  for (QCheckBox* box : m_ui.part2) box->setEnabled(on);
}

void CVelmarindDlg::OnExit() {
  if (!UpdateData(true)) return;
  OnDestroy();  // saves every level again: the retry of a failed save
  if (!m_exitSave.ok) {
    m_boxes.Show(SaveFailedMessage(m_exitSave.firstFailure), u"", MessageIcon::Warning, MessageButtons::Ok);
  }
  accept();
}

void CVelmarindDlg::ReadEditsQuietly() {
  std::array<Text, 3> texts = {T(m_ui.edits[0]->text()), T(m_ui.edits[1]->text()), T(m_ui.edits[2]->text())};
  SessionNumbers read = m_session->Numbers();
  if (ReadEdits(texts, read.time1, read.time2, read.maxWord).ok) m_session->Numbers() = read;
}

void CVelmarindDlg::OnEndSession() {
  if (m_ended) return;
  // An outline still on its way finds the program ended and starts nothing.
  ReadEditsQuietly();
  OnDestroy();
  done(QDialog::Accepted);
}

void CVelmarindDlg::OnCommitData() {
  if (m_ended) return;
  // Everything is written below; nothing waits any more.
  m_storeTimer.stop();
  ReadEditsQuietly();
  // Nobody is there to be told of a failure: the log has it (and the
  // file's own failure).
  const SaveResult saved = m_session->SaveForCommit(BoxesNow());
  if (!saved.ok) qCWarning(lcFiles) << "the session's save failed:" << LogError(saved.firstFailure);
}

// ---- start-up and shutdown -------------------------------------------------

void CVelmarindDlg::PrepareFirstShow() {
  // The edits show the constructor's values until the settings are read.
  // (The About item, the icons and the button pictures came with the
  // controls.)
  UpdateData(false);
  // The settings file lies in the dat folder of the program folder, chosen
  // before the dialog was made (the executable's folder, or the user's own
  // folder for an installed copy). The process's current directory is left
  // alone: every path is built from that folder. Leftovers of a killed
  // write that cannot be removed are logged.
  const int stale = m_session->Open();
  if (stale > 0) qCDebug(lcFiles) << "removed" << stale << "temporary files of an interrupted write";
  UpdateData(false);
  // Speaking the words: the speech service starts on a thread of its own,
  // so the first show does not wait for it.
  if (m_session->Speech().Enabled()) m_speaker->Open();
  m_ui.autoRun->setChecked(m_session->AutoRun());
  // The levels, their mastered flags and the level the user had chosen.
  LoadLevelList();
  LoadFlags();
  SelectStartLevel();
  // Focus on the first control in tab order, "开始".
  m_ui.start->setFocus();
}

bool CVelmarindDlg::CompleteStartUp() {
  // Run at log-on: a ticked box writes the entry again at every start.
  if (m_session->AutoRun()) OnAutoRun();
  // The tray icon. Without a tray host (log-on before the panel, a desktop
  // without a tray) the icon waits for one, and the rest of the start-up
  // goes on: the bubbles need no icon, and the boss key and --show bring
  // the dialog back.
  const bool iconAdded = m_tray->Create(WM_ICON_NOTIFY, u"Tobrelun", 128, 129, false, nullptr, nullptr, 0, 10);
  m_startUpComplete = true;
  // The review store after the first show: its check reads the whole file.
  m_session->OpenReviewStore();
  TellReviewStoreOnce();
  // From here on the icon's messages come to this dialog.
  m_tray->SetNotifyTarget(this);
  if (m_env.enableBossKey) RegisterBossKey();
  m_iconAddedAtStartUp = iconAdded;
  return iconAdded;
}

bool CVelmarindDlg::OnTrayHostAppeared() {
  // Before the start-up has added the icon, its own Create will.
  if (!m_startUpComplete) return false;
  m_tray->OnTaskbarCreated();
  return m_startUpComplete;
}

void CVelmarindDlg::OnDestroy() {
  if (m_ended) return;
  m_ended = true;
  // Nothing noted waits any more: the session writes it all below.
  m_storeTimer.stop();
  // The icon leaves and the boss key goes, then the session saves in its
  // order: the settings file once, then every level's progress.
  m_tray->DeleteIcon();
  UnregisterBossKey();
  m_exitSave = m_session->SaveOnExit(BoxesNow());
  // Exit shows it in a box; the end of the session tells nobody.
  if (!m_exitSave.ok) qCWarning(lcFiles) << "the exit's save failed:" << LogError(m_exitSave.firstFailure);
  m_timer1.stop();
  m_session->Speech().Silence();
}

void CVelmarindDlg::LoadFlags() {
  const DisplayBoxes b = m_session->ReadDisplayBoxes();
  m_ui.twoParts->setChecked(b.twoParts);
  SetBoxes(m_ui.part1, b.part1);
  SetBoxes(m_ui.part2, b.part2);
  OnTwoParts();
}

DisplayBoxes CVelmarindDlg::BoxesNow() const {
  DisplayBoxes b;
  b.twoParts = m_ui.twoParts->isChecked();
  b.part1 = Part1();
  b.part2 = Part2();
  return b;
}

// ---- settings stored on change --------------------------------------------

void CVelmarindDlg::StoreSoon(std::initializer_list<SettingValue> values) {
  if (m_ended) return;
  m_session->NoteSettings(values);
  m_storeTimer.start();  // again from the last change
}

void CVelmarindDlg::StoreNow() {
  // A failed write (a full disk) stays noted and is tried again with the
  // next change; Exit reports what it cannot store.
  if (!m_ended && !m_session->StoreNoted()) {
    qCWarning(lcFiles).noquote() << "changed settings not stored in" << LogPath(m_session->Profile().File())
                                 << "- tried again with the next change";
  }
}

void CVelmarindDlg::OnEditChanged(size_t edit) {
  // Stored as Exit stores it, but quietly: a text that is no number (yet),
  // or a batch size out of its range, is not stored and not reported.
  const std::optional<uint32_t> value = ReadUnsignedLikeScanf(T(m_ui.edits[edit]->text()));
  if (!value) return;
  const auto stored = static_cast<int32_t>(*value);
  if (edit == 0) StoreSoon({{u"Time1", stored}});
  if (edit == 1) StoreSoon({{u"Time2", stored}});
  if (edit == 2 && *value >= kMaxWordMin && *value <= kMaxWordMax) StoreSoon({{u"MaxWord", stored}});
}

void CVelmarindDlg::OnDisplayBoxChanged() {
  // Boxes never filled from the settings are not stored (as in SaveFlags).
  if (!m_session->BoxesRead()) return;
  int32_t f1 = 0, f2 = 0;
  PackFlags(BoxesNow(), f1, f2);
  StoreSoon({{u"Flag1", f1}, {u"Flag2", f2}});
}

void CVelmarindDlg::OnLevelChosen() {
  OnSelchangeLevel();
  if (m_session->LevelChosen()) StoreSoon({{u"CurWord", m_session->Words().g_nCurLevel + 1}});
}

// ---- levels --------------------------------------------------------------

void CVelmarindDlg::LoadLevelList() {
  for (const SessionLevel& level : m_session->LoadLevels()) m_ui.level->addItem(Q(level.name));
}

void CVelmarindDlg::OnImport() {
  ImportDialog dialog(
      m_session->Folder(), m_session->Profile(),
      [this](TextView name, TextView file, int* number) {
        const AddedLevel added = AddLevel(name, file);
        if (number != nullptr) *number = added.index + 1;
        return added.result;
      },
      [this](int number) { ChooseLevel(number - 1); }, this);
  dialog.exec();
}

void CVelmarindDlg::ChooseLevel(int index) {
  if (index < 0 || index >= m_ui.level->count()) return;
  m_ui.level->setCurrentIndex(index);
  OnLevelChosen();
}

void CVelmarindDlg::SelectStartLevel() {
  const int index = m_session->StartLevel();
  m_ui.level->setCurrentIndex(index);
  ShowLevelSwitch(m_session->SelectLevel(index));
}

AddedLevel CVelmarindDlg::AddLevel(TextView name, TextView file) {
  const AddedLevel added = m_session->AddLevel(name, file);
  if (added.result == AddLevelResult::kAdded) {
    const std::vector<SessionLevel>& levels = m_session->Levels();
    for (auto i = static_cast<size_t>(m_ui.level->count()); i < levels.size(); ++i) {
      m_ui.level->addItem(Q(levels[i].name));
    }
  }
  return added;
}

void CVelmarindDlg::RelabelLevel(TextView levelName) {
  const LevelLabels labels = LabelsForLevelName(levelName);
  for (const auto& part : {m_ui.part1, m_ui.part2}) {
    part[0]->setText(Q(labels.word));
    part[1]->setText(Q(labels.reading));
    part[2]->setText(Q(labels.note));
    part[3]->setText(Q(labels.pos));
  }
}

void CVelmarindDlg::OnSelchangeLevel() {
  ShowLevelSwitch(m_session->SelectLevel(m_ui.level->currentIndex()));
}

void CVelmarindDlg::ShowLevelSwitch(const LevelSwitch& change) {
  if (!change.switched) return;
  const int level = m_session->Words().g_nCurLevel;
  RelabelLevel(m_session->Levels()[static_cast<size_t>(level)].name);
  if (change.refused) m_boxes.Show(kMissingFileText, kMissingFileText, MessageIcon::None, MessageButtons::Ok);
  ShowMasteredStatus(change.mastered);
}

void CVelmarindDlg::ShowMasteredStatus(int mastered) {
  m_ui.status->setText(Q(MasteredStatusText(m_session->Words(), mastered)));
  update();  // the skinned background is repainted under the text
}

void CVelmarindDlg::OnResetMastered() {
  if (m_boxes.Show(u"是否要清除你已掌握的单词?", u"", MessageIcon::Question, MessageButtons::YesNo) !=
      MessageAnswer::Yes) {
    ShowMasteredStatus(m_session->MasteredCount());
    return;
  }
  const LevelReset reset = m_session->ResetLevel();
  // A file that stays brings the flags back at the next start: logged.
  if (reset.removeError != 0) {
    qCWarning(lcFiles).noquote() << "cannot remove" << LogPath(reset.file) << "-" << LogError(reset.removeError);
  }
  ShowMasteredStatus(reset.mastered);
}

// ---- the review cycle ------------------------------------------------------

void CVelmarindDlg::PrepareBatchForRun() {
  UpdateData(true);  // goes on with whatever values it got
  const RunPreparation run = m_session->PrepareRun();
  if (run.maxWordNotStored) LogSettingNotStored(m_session->Profile(), u"MaxWord");
  if (run.rebuilt) ShowMasteredStatus(run.mastered);
}

void CVelmarindDlg::OnOK() {
  if (m_pTypeDlg) return;  // Start waits for the drill to end
  PrepareBatchForRun();
  TellNoTrayOnce();
  // The cycle starts once the window has gone into the tray.
  velmarind::AnimateToTray(m_trayAnimator, this, [this] {
    if (!m_ended && !m_pTypeDlg) m_session->StartCycle();
  });
}

void CVelmarindDlg::OnTimer() {
  if (m_pTypeDlg) {  // a tick queued before the drill began
    StopTimer1();
    return;
  }
  m_session->Tick();
}

bool CVelmarindDlg::TwoParts() const { return m_ui.twoParts->isChecked(); }

PartBoxes CVelmarindDlg::Part1() const {
  return {m_ui.part1[0]->isChecked(), m_ui.part1[1]->isChecked(), m_ui.part1[2]->isChecked(),
          m_ui.part1[3]->isChecked()};
}

PartBoxes CVelmarindDlg::Part2() const {
  return {m_ui.part2[0]->isChecked(), m_ui.part2[1]->isChecked(), m_ui.part2[2]->isChecked(),
          m_ui.part2[3]->isChecked()};
}

void CVelmarindDlg::ArmTimer1(uint32_t seconds) {
  m_timer1.stop();
  const uint64_t period = uint64_t{TimerPeriodMs(seconds)} * m_env.timerSecondMs / 1000;
  m_timer1.start(static_cast<int>(std::clamp<uint64_t>(period, 1, INT_MAX)));
}

void CVelmarindDlg::StopTimer1() { m_timer1.stop(); }

Text CVelmarindDlg::StartHint() const {
  // Without a tray host the bubbles are notifications and there is no icon.
  const bool noIcon = m_tray->IconDeleted();
  const bool asNotifications = noIcon || (m_env.trayShell ? m_env.trayShell->BalloonsApartFromIcon()
                                                          : m_qtTrayShell && m_qtTrayShell->BalloonsApartFromIcon());
  return Text(StartHintFor(asNotifications, !noIcon));
}

void CVelmarindDlg::ShowBalloonTip(TextView text, uint32_t timeoutSec) {
  m_strTip = Text(text);
  // A review's bubble is answered: where the server shows actions it
  // carries "记得" and "忘了".
  if (m_qtTrayShell) {
    m_qtTrayShell->SetBubbleAnswers(m_session->Reviews().Active() &&
                                    IsPendingReview(m_session->Words(), m_session->CurrentBatch()));
  }
  m_tray->ShowBalloonTip(m_strTip, nullptr, 0, timeoutSec);
}

void CVelmarindDlg::SetTooltip(TextView text) { m_tray->SetTooltip(text); }

long CVelmarindDlg::OnIconNotify(uint32_t wParam, uint32_t lParam) { return m_tray->OnIconNotify(wParam, lParam); }

long CVelmarindDlg::SendMessage(uint32_t message) {
  // A balloon still up when the drill began must not mark the drill's entry.
  if (m_pTypeDlg) return 0;
  if (message == WM_MARK_MASTERED) return m_session->MarkCurrentMastered();
  if (message == WM_REPEAT_ENTRY) return m_session->RepeatEntry();
  return 0;
}

Point CVelmarindDlg::CursorPos() { return CursorPosNow(); }

// ---- tray, boss key, run at log-on, the other windows ------------------

void CVelmarindDlg::AnimateFromTray() {
  // The dialog comes back: nothing is said while it shows, and the last
  // bubble goes (a notification would stay for its time, its button live).
  m_session->Speech().Silence();
  m_tray->ShowBalloonTip(TextView(), nullptr, 0, 10);
  velmarind::AnimateFromTray(m_trayAnimator, this, [this] {
    if (m_pTypeDlg) {
      // The drill stays in front of the disabled dialog.
      m_pTypeDlg->raise();
      m_pTypeDlg->activateWindow();
    }
  });
}

Rect CVelmarindDlg::NotifyAreaRect() {
  return NotifyAreaRectNow(m_qtTrayShell && m_qtTrayShell->IconWithoutTrayWindow(), m_desktop);
}

void CVelmarindDlg::RegisterBossKey() {
  m_bossKey = std::make_unique<BossKeyFilter>([this] { OnHotKey(); }, &m_desktop, [this] { OfferDesktopShortcut(); },
                                              PortalBindMemoryIn(m_session->Profile()));
  m_bossKey->Register();  // a refused grab leaves the boss key doing nothing (logged)
}

void CVelmarindDlg::OfferDesktopShortcut() {
  // Once for good, and only where the desktop's own shortcut can be made
  // here (GNOME): the user changes or removes it in GNOME's settings.
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  if (m_ended || !DesktopIsGnome(desktop ? desktop : "")) return;
  if (m_session->Profile().GetInt(u"Setting", u"ShortcutOffered", 0) != 0) {
    // Asked at an earlier start: the key works while GNOME's settings still
    // hold the shortcut (the user may have removed it there).
    if (!m_desktopShortcut) {
      GsettingsStore store;
      m_desktopShortcut = GnomeToggleShortcutListed(store);
    }
    return;
  }
  if (!m_session->StoreSetting(u"ShortcutOffered", 1)) LogSettingNotStored(m_session->Profile(), u"ShortcutOffered");
  if (m_boxes.Show(u"这个桌面不让程序自己使用老板键 Shift+~ (Esc下面那个键)。\n"
                          u"要在 GNOME 的键盘设置里添加一个快捷键 Shift+~,运行 velmarind --toggle 吗?\n"
                          u"以后可以在 设置 → 键盘 → 自定义快捷键 里修改或删除它。",
                          u"老板键", MessageIcon::Question, MessageButtons::YesNo) != MessageAnswer::Yes) {
    return;
  }
  GsettingsStore store;
  const ShortcutResult result = AddGnomeToggleShortcut(store, ToggleCommandFor(m_env.executable.string()));
  m_desktopShortcut = result != ShortcutResult::Failed;
  m_boxes.Show(m_desktopShortcut ? TextView(u"已添加:连按两次 Shift+~ 就能隐藏或显示 Velmarind。")
                                        : TextView(u"没能添加快捷键。可以在 设置 → 键盘 → 自定义快捷键 里自己添加,命令是 velmarind --toggle。"),
                      u"老板键", m_desktopShortcut ? MessageIcon::Information : MessageIcon::Warning, MessageButtons::Ok);
}

void CVelmarindDlg::UnregisterBossKey() {
  if (m_bossKey) m_bossKey->Unregister();
}

void CVelmarindDlg::TellNoTrayOnce() {
  // The icon is due but no tray host took it (taken away by the boss key,
  // it is not due).
  if (m_noTrayTold || !m_tray->IconDeleted() || !m_tray->ReinsertDue()) return;
  m_noTrayTold = true;
  const NoTrayWays ways{m_desktopShortcut || (m_bossKey && m_bossKey->WorksEverywhere()), m_env.folder.PerUser()};
  m_boxes.Show(NoTrayMessage(ways), kNoTrayCaption, MessageIcon::Information, MessageButtons::Ok);
}

void CVelmarindDlg::OnShowRequest() {
  if (m_ended) return;
  if (m_state.g_bBossHidden) {
    OnHotKey();
    return;
  }
  if (isVisible() && !(windowState() & Qt::WindowMinimized) && windowHandle() && windowHandle()->isVisible()) {
    raise();
    activateWindow();
  } else {
    AnimateFromTray();
  }
  StopTimer1();
}

long CVelmarindDlg::OnHotKey() {
  if (!m_state.g_bBossHidden) {
    StopTimer1();
    m_session->Speech().Silence();
    m_tray->DeleteIcon();
    if (m_statsDlg) m_statsDlg->hide();
  } else {
    m_tray->InsertIcon();
    AnimateFromTray();
    StopTimer1();
  }
  m_state.g_bBossHidden = !m_state.g_bBossHidden;
  return 0;
}

void CVelmarindDlg::OnAutoRun() {
  const bool on = m_ui.autoRun->isChecked();
  // The box and the setting follow the click whatever the entries allow.
  // Without the right to write the entry the log tells it; an entry that
  // stays after unticking, the user is told.
  AutostartFailure failure;
  if (on) {
    if (!WriteAutostartEntry(m_env.executable, &failure)) {
      qCWarning(lcAutostart).noquote() << "cannot write the log-on entry" << LogPath(failure.path) << "-"
                                       << LogError(failure.error);
    }
  } else if (const AutostartOff off = TurnOffAutostart(&failure); off != AutostartOff::kOff) {
    const bool hidden = off == AutostartOff::kHiddenForUser;
    qCWarning(lcAutostart).noquote() << "cannot remove the log-on entry" << LogPath(failure.path) << "-"
                                     << LogError(failure.error);
    // Stored before the box waits for the user.
    if (!m_session->SetAutoRun(false)) LogSettingNotStored(m_session->Profile(), u"AutoRun");
    m_boxes.Show(AutostartStaysMessage(hidden, failure.path, failure.error), u"",
                        hidden ? MessageIcon::Information : MessageIcon::Warning, MessageButtons::Ok);
    return;
  }
  if (!m_session->SetAutoRun(on)) LogSettingNotStored(m_session->Profile(), u"AutoRun");
}

void CVelmarindDlg::OnTyping() {
  PrepareBatchForRun();
  CTypeDlg dlg(nullptr, m_session->Words(), m_session->CurrentBatch(), m_session->Typing(),
               m_session->Numbers().maxWord, m_session->Folder(), SkinServices{m_pictureFailures, m_boxes});
  dlg.SetSpeech(&m_session->Speech());
  // The recall box as the user left it, stored soon after each click.
  dlg.SetRecall(m_session->Recall());
  connect(&dlg, &CTypeDlg::RecallChanged, this, [this](bool on) {
    if (m_ended) return;
    m_session->SetRecall(on);
    m_storeTimer.start();
  });
  dlg.SetReviews(&m_session->Reviews());
  // The drill has the batch to itself: no bubble tick runs and no balloon
  // answer marks anything until it ends. Whatever shows the dialog meanwhile
  // (the boss key, a click on the icon) shows it disabled, and not as a
  // modal window of its own, which would take the input from the drill.
  StopTimer1();
  m_pTypeDlg = &dlg;
  QPointer<QWidget> focus = focusWidget();  // disabling takes the focus away
  setEnabled(false);
  HideKeepingModalRun(this);
  QWindow* handle = windowHandle();
  const Qt::WindowModality modality = handle ? handle->modality() : Qt::NonModal;
  if (handle) handle->setModality(Qt::NonModal);
  dlg.exec();
  m_pTypeDlg = nullptr;
  if (handle) {
    // Shown during the drill, it is hidden once more so that showing it
    // again makes it the modal window it was.
    if (handle->isVisible()) handle->hide();
    handle->setModality(modality);
  }
  setEnabled(true);
  if (m_ended) return;  // the session ended while the drill ran
  if (focus) focus->setFocus();
  m_session->Speech().Silence();  // the dialog comes back
  ShowAfterHide(this);
  ShowMasteredStatus(m_session->FinishDrill());
}

void CVelmarindDlg::OnAbout() {
  CAboutDlg dlg(this);
  dlg.exec();
}

void CVelmarindDlg::ShowCentred() {
  m_centrePending = true;
  CentreCountingFrame();  // the frame is not known before the first show
  show();
}

void CVelmarindDlg::CentreCountingFrame() {
  QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!s) return;
  const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
  const QSize outer = size().grownBy(frame);
  const QRect area = s->availableGeometry();
  // QWidget::move places a window by its frame.
  move(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
}

void CVelmarindDlg::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  // The window manager has put its frame around the window: centre again,
  // this time counting the frame.
  if (m_centrePending && windowHandle() && !windowHandle()->frameMargins().isNull()) {
    m_centrePending = false;
    CentreCountingFrame();
  }
}

void CVelmarindDlg::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  m_background->Paint(painter, this);
  QDialog::paintEvent(event);
}

}  // namespace velmarind
