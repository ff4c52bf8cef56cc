// CVelmarindDlg: the main dialog "Tobrelunv1.3". It holds the session (the
// settings file, the level list, the word data, the batch and the bubble
// cycle: app/session.h) and what runs while it sits in the tray: the tray
// icon, the bubble timer and the boss key. The window is thin: each handler
// hands the user's choice to the session and shows what it answers.
#pragma once

#include <QDialog>
#include <QTimer>
#include <array>
#include <filesystem>
#include <memory>
#include <utility>

#include "app/dialog_state.h"
#include "app/pending_settings.h"
#include "app/profile.h"
#include "app/session.h"
#include "app/session_stats.h"
#include "stats/qt/stats_dialog.h"
#include "platform/program_folder.h"
#include "review/bubble_cycle.h"
#include "platform/message_box.h"
#include "platform/qt/dialog_controls.h"
#include "review/speech.h"
#include "skins/skin_choice.h"
#include "tray/qt/tray_animation.h"
#include "tray/system_tray.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QMenu;

namespace velmarind {

class IDesktop;
class QtSpeaker;
class QtTrayShell;
class TrayHostWatcher;
class SkinBackground;
class BossKeyFilter;

// Where the program runs from; tests point it at a temporary folder.
struct AppEnvironment {
  std::filesystem::path executable;  // full path of the executable
  // Where the settings, word and progress files live and where the pictures
  // are looked for (ChooseProgramFolder; made ready by the caller).
  ProgramFolder folder;
  ITrayShell* trayShell = nullptr;   // none: the desktop's tray (QSystemTrayIcon)
  ISpeaker* speaker = nullptr;       // none: the desktop's speech service (QtSpeaker)
  IMessageBox* messageBoxes = nullptr;  // none: every box dropped (SilentMessageBox)
  IDesktop* desktop = nullptr;       // none: the application's (ApplicationDesktop)
  bool enableBossKey = true;
  // How long a second of the waiting times lasts on timer 1, in
  // milliseconds: 1000, shorter in the window tests.
  uint32_t timerSecondMs = 1000;
};

class CVelmarindDlg : public QDialog, public IBubbleHost, public ITrayNotifyTarget {
  Q_OBJECT

 public:
  // Control ids of dialog template 102.
  enum : int {
    IDOK = 1, IDCANCEL = 2, IDC_TIME1 = 1000, IDC_P1_WORD = 1001, IDC_P1_NOTE = 1002,
    IDC_P1_READING = 1003, IDC_P1_POS = 1004, IDC_P2_WORD = 1006, IDC_P2_NOTE = 1007,
    IDC_P2_READING = 1008, IDC_P2_POS = 1009, IDC_TWO_PARTS = 1011, IDC_ABOUT = 1012,
    IDC_EXIT = 1013, IDC_TIME2 = 1014, IDC_LEVEL = 1015, IDC_RELEARN = 1016,
    IDC_STATUS = 1017, IDC_TYPING = 1018, IDC_MAXWORD = 1019, IDC_GROUP1 = 1025,
    IDC_GROUP2 = 1026, IDC_GROUP_BATCH = 1027, IDC_AUTORUN = 1028,
  };
  static constexpr int kAboutCommand = 16;  // the About item's command number

  explicit CVelmarindDlg(AppEnvironment env, QWidget* parent = nullptr);
  ~CVelmarindDlg() override;

  // The start-up in two halves, around the dialog's first show (StartUp,
  // app/qt/start_up.h, runs them in that order): what the dialog shows (the
  // settings, the levels, their flags, the level chosen) before it, the
  // rest (run at log-on, the tray icon with its questions on the session
  // bus, the boss key) once the dialog is on the screen. CompleteStartUp
  // is false when the tray icon could not be created. Without a tray host
  // the start-up goes on all the same (the bubbles go out as desktop
  // notifications, the boss key and --show bring the dialog back); the
  // icon is added once a tray host appears, see OnTrayHostAppeared.
  void PrepareFirstShow();
  bool CompleteStartUp();
  // CompleteStartUp's answer: the icon was added at the start-up.
  bool IconAddedAtStartUp() const { return m_iconAddedAtStartUp; }
  // A tray host took the system tray: the icon is put back (or added for
  // the first time). True once the start-up has run.
  bool OnTrayHostAppeared();
  // velmarind --show: the dialog comes back as a left click on the icon
  // brings it (513), or, while the boss key has hidden everything, as the
  // boss key's second press does.
  void OnShowRequest();
  // Where the boss key cannot be had: offers, once for good, the desktop's
  // own shortcut for `velmarind --toggle` (GNOME's custom keybinding).
  void OfferDesktopShortcut();
  bool StartUpComplete() const { return m_startUpComplete; }
  // The exit's save and shutdown, in its fixed order (after a successful
  // Exit, or at the session's end). Before the start-up has read the
  // settings, none are written.
  void OnDestroy();
  // The session ends (a termination signal, the session manager): stores
  // what Exit stores, without asking anything, then ends the program. Runs
  // once; later calls do nothing.
  void OnEndSession();
  // The session manager asks for the user's data before it may end the
  // session: settings and progress files are stored, the program runs on.
  void OnCommitData();
  // Shows the dialog for the first time, its frame centred on the screen.
  void ShowCentred();

  // A change the user made, stored in [Setting] soon (kStoreDelayMs after
  // the last of a burst of changes) rather than only by Exit, so that no way
  // of ending the process loses it. Each caller names the keys it stores.
  void StoreSoon(std::initializer_list<SettingValue> values);
  static constexpr int kStoreDelayMs = 400;
  // True while changes wait for their store.
  bool StorePending() const { return m_storeTimer.isActive(); }

  // Exchange with the three edits: showing (false) or reading (true).
  bool UpdateData(bool saveAndValidate);

  // Handlers.
  void OnOK();  // Start
  void OnExit();
  void OnAbout();
  void OnSysCommand(int command);
  void OnTwoParts();
  void OnSelchangeLevel();
  void OnResetMastered();
  void OnTyping();
  void OnAutoRun();
  // "导入词表..." of the context menu: the import window; a level it adds is
  // listed at once (AddLevel) and the last one chosen (ChooseLevel).
  void OnImport();
  // Selects a level of the list as the user's choice would.
  void ChooseLevel(int index);
  // The option "朗读单词" of the context menu was ticked or unticked.
  void OnSpeak(bool on);
  // The option "复习已掌握的单词" (Review=1) was ticked or unticked.
  void OnReviewOption(bool on);
  // "学习统计": the statistics window, one at a time, shown afresh.
  void OnStatistics();
  CStatsDlg* StatisticsWindow() const { return m_statsDlg.get(); }
  // "撤销上次掌握": the last mastering or review answer taken back.
  void OnUndoLast();
  long OnHotKey();
  void OnTimer();
  long OnIconNotify(uint32_t wParam, uint32_t lParam);
  void ShowMasteredStatus(int mastered) override;

  QWidget* Control(int id) const;
  bool IsChecked(int id) const;
  void SetChecked(int id, bool on);
  const CProfile& Profile() const { return m_session->Profile(); }
  const WordSpeech& Speech() const { return m_session->Speech(); }
  const ReviewSchedule& Reviews() const { return m_session->Reviews(); }
  CSystemTray& Tray() { return *m_tray; }
  DialogState& State() { return m_state; }
  TrayAnimator& Animator() { return m_trayAnimator; }
  bool Timer1Active() const { return m_timer1.isActive(); }
  int Timer1IntervalMs() const { return m_timer1.interval(); }
  const std::filesystem::path& ProgramFolder() const { return m_session->Folder().root; }
  velmarind::Session& GetSession() { return *m_session; }
  WordData& Words() { return m_session->Words(); }
  Batch& CurrentBatch() { return m_session->CurrentBatch(); }
  // A level added while the program runs (an import): appended to the
  // settings file's list and to the level box at once; the selected level
  // stays.
  AddedLevel AddLevel(TextView name, TextView file);

  // IBubbleHost
  Text StartHint() const override;
  bool TwoParts() const override;
  PartBoxes Part1() const override;
  PartBoxes Part2() const override;
  void ArmTimer1(uint32_t seconds) override;
  void StopTimer1() override;
  void ShowBalloonTip(TextView text, uint32_t timeoutSec) override;
  void SetTooltip(TextView text) override;

  // ITrayNotifyTarget
  void AnimateFromTray() override;
  long SendMessage(uint32_t message) override;
  Rect NotifyAreaRect() override;
  Point CursorPos() override;

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void BuildControls();
  void CentreCountingFrame();
  // The edits read without a message: the values are taken only when all
  // three read well.
  void ReadEditsQuietly();
  void LoadFlags();
  // The display boxes as they are ticked now.
  DisplayBoxes BoxesNow() const;
  // The user changed an edit's text, a display box or the level: the value
  // is stored soon (an edit's only when it reads as a valid number).
  void OnEditChanged(size_t edit);
  void OnDisplayBoxChanged();
  void OnLevelChosen();
  void StoreNow();
  void LoadLevelList();
  void SelectStartLevel();
  // Shows what a level choice did: the boxes' labels, the missing file's
  // box, the status line.
  void ShowLevelSwitch(const LevelSwitch& change);
  void RelabelLevel(TextView levelName);
  void RegisterBossKey();
  void UnregisterBossKey();
  // The batch steps shared by Start and the typing drill.
  void PrepareBatchForRun();
  // Before the dialog first goes away without a tray icon to bring it back:
  // tells the user, once, how it comes back.
  void TellNoTrayOnce();
  // The option's menu item as the speech service and the selected level's
  // language allow it.
  SpeakMenuItem SpeakItem() const;
  // Why the review store could not be had: logged, and told once to
  // someone who asked for reviews.
  void TellReviewStoreOnce();
  // The review items of a menu (the dialog's and the icon's on the D-Bus tray).
  void AddReviewActions(QMenu& menu);

  // The environment; its program folder went to the session, whose
  // Folder() every path is built from.
  AppEnvironment m_env;
  // Where the dialog and the windows it opens ask the user.
  SilentMessageBox m_silentBoxes;
  IMessageBox& m_boxes;
  // Where the tray host is looked for and the boss key grabbed.
  IDesktop& m_desktop;
  // The pictures that could not be read in this run, for every skin.
  PictureFailures m_pictureFailures;
  std::unique_ptr<QtTrayShell> m_qtTrayShell;
  std::unique_ptr<TrayHostWatcher> m_trayHostWatcher;
  std::unique_ptr<CSystemTray> m_tray;
  // The boss key's state, and the outline of the way into the tray and back
  // (it goes with the dialog, and so does any continuation still waiting).
  DialogState m_state;
  TrayAnimator m_trayAnimator{[this] { return NotifyAreaRect(); }};
  Text m_strTip;
  std::unique_ptr<SkinBackground> m_background;
  std::unique_ptr<BossKeyFilter> m_bossKey;
  std::unique_ptr<QtSpeaker> m_qtSpeaker;
  ISpeaker* m_speaker = nullptr;
  // The settings, the levels, the word data, the batch and the bubble
  // cycle; the typing drill is given its parts by reference.
  std::unique_ptr<velmarind::Session> m_session;
  QTimer m_timer1;
  // The single-shot wait before the changes the session noted are stored.
  QTimer m_storeTimer;
  // Every control of the template with an id, by id (Control; Get stops the
  // program on a missing id or a control of another kind), and those the
  // dialog works with, typed, found once when they are made.
  DialogControls m_controls{102};
  struct Controls {
    QPushButton* start = nullptr;
    std::array<QLineEdit*, 3> edits{};  // Time1, Time2, MaxWord
    QCheckBox* twoParts = nullptr;
    QCheckBox* autoRun = nullptr;
    std::array<QCheckBox*, 4> part1{};  // word, reading, note, part of speech
    std::array<QCheckBox*, 4> part2{};
    QComboBox* level = nullptr;
    QLabel* status = nullptr;
  } m_ui;
  void SetBoxes(const std::array<QCheckBox*, 4>& boxes, const PartBoxes& on);
  bool m_startUpComplete = false;  // the icon was asked for and the timers may run
  bool m_iconAddedAtStartUp = false;
  // What the exit's save (OnDestroy) did.
  SaveResult m_exitSave;
  bool m_ended = false;         // the shutdown has run
  bool m_centrePending = false; // waiting for the frame to centre the first show
  bool m_noTrayTold = false;    // the user was told that there is no tray
  bool m_desktopShortcut = false;  // the desktop's shortcut runs velmarind --toggle
  // The typing window while the drill runs: the drill then owns the batch.
  QWidget* m_pTypeDlg = nullptr;
  // The statistics window, once opened, and what it reads (gone before the
  // session).
  std::unique_ptr<SessionStats> m_statsSource;
  std::unique_ptr<CStatsDlg> m_statsDlg;
};

}  // namespace velmarind
