// CVelmarindDlg: the main dialog "Tobrelunv1.3" and owner of everything
// that runs while it sits in the tray: the settings file, the tray icon,
// the bubble timer, the boss key and the level list. The window is thin:
// each handler calls into the plain logic of its subsystem.
#pragma once

#include <QDialog>
#include <QTimer>
#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>

#include "app/dialog_state.h"
#include "app/pending_settings.h"
#include "app/profile.h"
#include "core/clock.h"
#include "platform/program_folder.h"
#include "review/batch.h"
#include "review/bubble_cycle.h"
#include "review/review_schedule.h"
#include "review/speech.h"
#include "tray/qt/tray_animation.h"
#include "tray/system_tray.h"
#include "typing/type_drill.h"
#include "words/word_data.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QMenu;

namespace velmarind {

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

  // The start-up in its fixed order; false when the tray icon could not be
  // created. Without a tray host the start-up goes on all the same (the
  // bubbles go out as desktop notifications, the boss key and --show bring
  // the dialog back); the icon is added once a tray host appears, see
  // OnTrayHostAppeared.
  bool OnInitDialog();
  // The same in two halves, around the dialog's first show: what the
  // dialog shows (the settings, the levels, their flags, the level chosen)
  // before it, the rest (run at log-on, the tray icon with its questions
  // on the session bus, the boss key) once the dialog is on the screen.
  void PrepareFirstShow();
  bool CompleteStartUp();
  // A tray host took the system tray: the icon is put back (or added for
  // the first time). True once the start-up has run.
  bool OnTrayHostAppeared();
  // velmarind --show: the dialog comes back as a left click on the icon
  // brings it (513), or, while the boss key has hidden everything, as the
  // boss key's second press does.
  void OnShowRequest();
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
  // The option "朗读单词" of the context menu was ticked or unticked.
  void OnSpeak(bool on);
  // The option "复习已掌握的单词" (Review=1) was ticked or unticked.
  void OnReviewOption(bool on);
  // "撤销上次掌握": the last mastering or review answer taken back.
  void OnUndoLast();
  long OnHotKey();
  void OnTimer();
  long OnIconNotify(uint32_t wParam, uint32_t lParam);
  void ShowMasteredStatus(int mastered) override;

  QWidget* Control(int id) const;
  bool IsChecked(int id) const;
  void SetChecked(int id, bool on);
  const CProfile& Profile() const { return m_profile; }
  const WordSpeech& Speech() const { return *m_speech; }
  const ReviewSchedule& Reviews() const { return m_reviews; }
  CSystemTray& Tray() { return *m_tray; }
  DialogState& State() { return m_state; }
  TrayAnimator& Animator() { return m_trayAnimator; }
  bool Timer1Active() const { return m_timer1.isActive(); }
  int Timer1IntervalMs() const { return m_timer1.interval(); }
  const std::filesystem::path& ProgramFolder() const { return m_szCurDir; }
  WordData& Words() { return m_words; }
  Batch& CurrentBatch() { return m_batch; }

  uint32_t m_nTime1 = 5;
  uint32_t m_nTime2 = 5;
  uint32_t m_nMaxWord = 30;
  int32_t m_bAutoRun = 0;

  // IBubbleHost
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
  // CurWord (only when it was read) and the three numbers.
  bool StoreLevelAndNumbers();
  void LoadFlags();
  bool SaveFlags();
  // Flag1 and Flag2 as the display boxes are ticked now.
  std::pair<int32_t, int32_t> FlagsFromBoxes() const;
  // The user changed an edit's text, a display box or the level: the value
  // is stored soon (an edit's only when it reads as a valid number).
  void OnEditChanged(int id);
  void OnDisplayBoxChanged();
  void OnLevelChosen();
  void StoreNow();
  void LoadLevelList();
  void SelectStartLevel();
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
  // The review store of the program folder, opened for the schedule; why
  // it could not be had is kept for TellReviewStoreOnce.
  void OpenReviewStore();
  void TellReviewStoreOnce();
  // The review items of a menu (the dialog's and the icon's on the D-Bus tray).
  void AddReviewActions(QMenu& menu);

  AppEnvironment m_env;
  // The program folder (whose dat/ holds the word lists, settings and
  // progress: the per-user folder or a portable copy's own). Every path is
  // built from it; the current directory is left alone.
  std::filesystem::path m_szCurDir;
  CProfile m_profile;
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
  std::unique_ptr<WordSpeech> m_speech;
  // The word data and the batch: the review cycle and the typing drill are
  // given them by reference; the drill's own state goes to the typing window.
  WordData m_words;
  Batch m_batch;
  TypingState m_typing;
  // The wall clock and the review schedule (made before the cycle, which
  // is given it).
  SystemClock m_clock;
  ReviewSchedule m_reviews;
  std::string m_reviewStoreProblem;  // why the store could not be had (empty: it could)
  BubbleCycle m_cycle;
  QTimer m_timer1;
  // The changes not yet stored, and the single-shot wait before they are.
  PendingSettings m_pending;
  QTimer m_storeTimer;
  // The batch size the batch was last built with by Start or the typing
  // drill (or read at start-up): a Start with another size builds a new one.
  uint32_t m_nBatchMaxWord = 30;
  std::map<int, QWidget*> m_controls;
  QList<QString> m_levelFiles;  // item data of 1015: each level's file name
  bool m_startUpComplete = false;  // the icon was asked for and the timers may run
  // The last save at the exit (OnDestroy) could not write every progress
  // file or setting.
  bool m_bSaveFailed = false;
  bool m_flagsLoaded = false;   // Flag1/Flag2 were read into the boxes
  bool m_levelChosen = false;   // CurWord was read and its level selected
  bool m_ended = false;         // the shutdown has run
  bool m_centrePending = false; // waiting for the frame to centre the first show
  bool m_noTrayTold = false;    // the user was told that there is no tray
  // The typing window while the drill runs: the drill then owns the batch.
  QWidget* m_pTypeDlg = nullptr;
};

}  // namespace velmarind
