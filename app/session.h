// The running program's review session: the settings file, the level list,
// the word data with its batch, the bubble cycle and the typing drill's
// state, and the order in which the exit saves them. Plain logic: the main
// dialog shows what the session holds and hands it the user's choices; the
// tests drive it without a display.
//
// The start-up, as the dialog runs it:
//   Open();                     the settings file, the numbers, speaking
//   LoadLevels();               the level list and every level's flags
//   ReadDisplayBoxes();         Flag1/Flag2 for the boxes
//   SelectLevel(StartLevel());  the level the user had chosen
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "app/dialog_state.h"
#include "app/level_setup.h"
#include "app/pending_settings.h"
#include "app/profile.h"
#include "core/clock.h"
#include "core/text.h"
#include "platform/program_folder.h"
#include "review/batch.h"
#include "review/bubble_cycle.h"
#include "review/review_schedule.h"
#include "review/speech.h"
#include "typing/type_drill.h"
#include "words/word_data.h"

namespace velmarind {

// The three numbers of the edits: the waiting times of the two parts (in
// seconds) and the batch size.
struct SessionNumbers {
  uint32_t time1 = 5;
  uint32_t time2 = 5;
  uint32_t maxWord = 30;
};

// One level of the list: its display name and its word file (under dat/).
struct SessionLevel {
  Text name;
  Text file;
};

// What a save did: ok, or the errno of its first failed write (a reason of
// files.h's own when a writer refused a file).
struct SaveResult {
  bool ok = true;
  int firstFailure = 0;
};

// What a level choice did.
struct LevelSwitch {
  bool switched = false;  // a new level is selected (else nothing changed)
  bool refused = false;   // its word file is a scrambled file with a bad trailer
  int mastered = 0;       // the level's mastered count, for the status line
};

// The batch steps of Start and of the typing drill.
struct RunPreparation {
  bool rebuilt = false;          // a new batch was built
  int mastered = 0;              // its level's mastered count (when rebuilt)
  bool maxWordNotStored = false; // the new batch size could not be stored
};

// What resetting the selected level's flags did.
struct LevelReset {
  int mastered = 0;                  // the count after the reset
  std::filesystem::path file;        // the level's progress file
  int removeError = 0;               // errno when that file stays (0: gone or never there)
};

// A level added while the program runs.
struct AddedLevel {
  AddLevelResult result = AddLevelResult::kBadName;
  int index = -1;  // its index in the list when added
};

class Session {
 public:
  // host: the timer, the balloons and the display boxes of the bubble
  // cycle; speaker: where the words are said; clock: the wall clock of the
  // reviews (none: the machine's). All outlive the session.
  Session(IBubbleHost& host, ISpeaker& speaker, ProgramFolder folder, const IClock* clock = nullptr);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // ---- start-up ----
  // Reads the settings file of the program folder: the numbers, run at
  // log-on, speaking, the drill's recall box and reviewing; removes what
  // killed writes left in dat/ and seeds the random order of the entries.
  // The number of leftovers removed.
  int Open();
  // Opens the review store beside the settings file. The store's check of
  // its file reads all of it, so the dialog calls this after its first
  // show; nothing needs the store before a Start or a balloon's answer.
  void OpenReviewStore();
  // Why the review store could not be had (empty: it could, or it was not
  // asked for yet); the program goes on without reviews then.
  const std::string& ReviewStoreProblem() const { return m_reviewStoreProblem; }
  // Where a damaged store was set aside (empty: none was).
  const std::filesystem::path& ReviewStoreSetAside() const { return m_reviewStoreSetAside; }
  // The level list of [Word] (at most kMaxLevels levels) and each level's
  // mastered flags.
  const std::vector<SessionLevel>& LoadLevels();
  // Flag1/Flag2 as display boxes. From this call on the exit stores the
  // boxes it is given (before it, the stored ones stay).
  DisplayBoxes ReadDisplayBoxes();
  // The level index CurWord names (-1 when it names none). No level is
  // selected after this call; from here on the exit stores CurWord.
  int StartLevel();

  // ---- the user's choices ----
  // Selects level index (reads its word file, builds a new batch). An index
  // out of the list, or the level already selected, changes nothing.
  LevelSwitch SelectLevel(int index);
  // Appends a level to [Word] of the settings file and to the list, with
  // its flags read; the selected level stays.
  AddedLevel AddLevel(TextView name, TextView file);
  // Drops the selected level's flags and its cards, and removes its
  // progress file.
  LevelReset ResetLevel();
  // Start and the typing drill: a new batch when the batch size changed or
  // the last batch ended; a new size is stored at once.
  RunPreparation PrepareRun();
  // The bubble cycle: started after the way into the tray, one tick of
  // timer 1, and the answers of a balloon (a click marks the current entry
  // mastered and saves its level; a right click repeats it).
  void StartCycle();
  void Tick();
  long MarkCurrentMastered();
  long RepeatEntry();
  // "撤销上次掌握": the last mastering or review answer of this run taken
  // back; false when there was none.
  bool UndoLast();
  // "取消掌握" in the mastered list: the entries of level `level` are not
  // mastered any more (cards removed and logged first, then the flags and
  // the level's progress file), and are drawn again as new ones. False when
  // the card or the progress file could not be saved; what was done stays.
  bool UnmasterEntries(int level, std::span<const uint32_t> entries);
  // After the typing window closed: the selected level's progress is saved;
  // its mastered count.
  int FinishDrill();
  // The selected level's mastered count.
  int MasteredCount();

  // ---- settings stored on change ----
  // Notes values of [Setting] to be stored by StoreNoted (nothing once the
  // exit's save ran).
  void NoteSettings(std::initializer_list<SettingValue> values);
  // Stores what was noted; a value that failed stays noted. False on a
  // failure (nothing stored once the exit's save ran).
  bool StoreNoted();
  // Stores one value of [Setting] at once.
  [[nodiscard]] bool StoreSetting(TextView key, int32_t value);
  // Run at log-on ticked or unticked: stored at once.
  [[nodiscard]] bool SetAutoRun(bool on);
  // Speaking the words switched: stored at once.
  [[nodiscard]] bool SetSpeaking(bool on);
  // The typing drill's recall box clicked: noted, to be stored by
  // StoreNoted soon after.
  void SetRecall(bool on);
  // Reviews switched ("复习已掌握的单词", Review): stored at once; the next
  // Start builds a new batch.
  [[nodiscard]] bool SetReviewing(bool on);

  // ---- saving ----
  // The session manager asks for the user's data: the settings (boxes
  // included once read) and every level's progress; the program runs on.
  SaveResult SaveForCommit(const DisplayBoxes& boxes);
  // The exit's save, in its order: Flag1 and Flag2, CurWord and the three
  // numbers (one write of the settings file), then every level's progress
  // (the retry of a save that failed before); the flags are dropped. Runs
  // once; later calls return the first one's result.
  SaveResult SaveOnExit(const DisplayBoxes& boxes);
  bool Ended() const { return m_ended; }
  // Flag1/Flag2 were read (ReadDisplayBoxes), CurWord was read (StartLevel).
  bool BoxesRead() const { return m_boxesRead; }
  bool LevelChosen() const { return m_levelChosen; }

  // ---- what the windows show and hand on ----
  SessionNumbers& Numbers() { return m_numbers; }
  const SessionNumbers& Numbers() const { return m_numbers; }
  bool AutoRun() const { return m_autoRun; }
  bool Recall() const { return m_recall; }
  const std::vector<SessionLevel>& Levels() const { return m_levels; }
  const ProgramFolder& Folder() const { return m_folder; }
  const CProfile& Profile() const { return m_profile; }
  WordData& Words() { return m_words; }
  const WordData& Words() const { return m_words; }
  Batch& CurrentBatch() { return m_batch; }
  TypingState& Typing() { return m_typing; }
  WordSpeech& Speech() { return m_speech; }
  const WordSpeech& Speech() const { return m_speech; }
  const BubbleCycle& Cycle() const { return m_cycle; }
  const IClock& Clock() const { return m_clock; }
  ReviewSchedule& Reviews() { return m_reviews; }
  const ReviewSchedule& Reviews() const { return m_reviews; }

 private:
  // Flag1/Flag2 (once read), CurWord (once read) and the three numbers
  // into the settings file, written once.
  bool StoreAllSettings(const DisplayBoxes& boxes);
  void SetLevelKeys();
  // The review cards of entries that moved to other lists go to their new
  // levels and numbers, once the flags went there (app/entry_moves.h):
  // when the store is open and the levels' flags are read, whichever comes
  // last.
  void FollowMovedCards();
  SaveResult SaveEverything(const DisplayBoxes& boxes);

  ProgramFolder m_folder;
  CProfile m_profile;
  WordSpeech m_speech;
  SystemClock m_systemClock;
  const IClock& m_clock;
  std::mt19937 m_fuzzRandom;  // the intervals' fuzz (seeded by Open)
  ReviewSchedule m_reviews;  // made before the cycle, which is given it
  std::string m_reviewStoreProblem;
  std::filesystem::path m_reviewStoreSetAside;
  // The word data and the batch, made before the cycle, which refers to
  // them; the typing window gets them with the drill's own state.
  WordData m_words;
  Batch m_batch;
  TypingState m_typing;
  BubbleCycle m_cycle;
  std::vector<SessionLevel> m_levels;
  SessionNumbers m_numbers;
  // The batch size the batch was last built with (or read at start-up): a
  // Start with another size builds a new one.
  uint32_t m_batchMaxWord = 30;
  // The batch was built at a level choice without the due entries.
  bool m_batchLacksReviews = false;
  bool m_autoRun = true;
  bool m_recall = false;  // the typing drill's recall box (Recall, absent: off)
  PendingSettings m_pending;
  bool m_boxesRead = false;   // Flag1/Flag2 were read: the exit stores the boxes
  bool m_levelChosen = false; // CurWord was read: the exit stores the level
  bool m_opened = false;      // the settings file was read (Open)
  bool m_levelsRead = false;  // the level list and its flags were read (LoadLevels)
  bool m_ended = false;       // the exit's save ran
  SaveResult m_exitResult;
};

}  // namespace velmarind
