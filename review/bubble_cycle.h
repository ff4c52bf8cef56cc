// The review cycle: Start, the ticks of timer 1 that show the bubbles, and
// the answers that come back through the tray icon. Plain logic over the
// timer, the balloons and the dialog's check boxes.
//
// How the main dialog drives it:
//   Start (OK / Cancel):  UpdateData();
//                         if (PrepareBatch(words, batch, profile MaxWord, m_nMaxWord, store, mastered))
//                           write MaxWord, show mastered in the status line;
//                         AnimateToTray(..., then:
//                           cycle.Start(m_nTime1));
//   timer 1 fired:        cycle.OnTimer(m_nTime1, m_nTime2, m_nMaxWord);
//   message 2008:         return cycle.OnMarkMastered();
//   message 2009:         return cycle.OnRepeatEntry();
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "core/text.h"
#include "words/word_entry.h"

namespace velmarind {

class ReviewSchedule;
class WordSpeech;
struct Batch;
struct WordData;

// The cycle's own state between ticks.
struct BubbleState {
  // Part state: 0 part 1 shown last, 1 part 2 shown last, above 1 none yet.
  int32_t g_nPartState = 9;
  // The next part-1 tick shows the current entry again.
  bool g_bRepeat = false;
};

// The four display boxes of one part.
struct PartBoxes {
  bool word = false;     // 1001 / 1006
  bool reading = false;  // 1003 / 1008
  bool note = false;     // 1002 / 1007
  bool pos = false;      // 1004 / 1009
  bool operator==(const PartBoxes&) const = default;
};

// What the cycle needs from the main dialog and the desktop.
class IBubbleHost {
 public:
  virtual ~IBubbleHost() = default;
  virtual bool TwoParts() const = 0;  // box 1011
  virtual PartBoxes Part1() const = 0;
  virtual PartBoxes Part2() const = 0;
  // Timer 1: stop, then start anew with a waiting time in SECONDS. The host
  // must turn it into its period with TimerPeriodMs (never seconds * 1000):
  // that keeps a waiting time of 0 from making a zero-period timer and keeps
  // the period within QTimer::start(int).
  virtual void ArmTimer1(uint32_t seconds) = 0;
  virtual void StopTimer1() = 0;
  // Balloon over the tray icon: no title, no icon, timeout in seconds.
  virtual void ShowBalloonTip(TextView text, uint32_t timeoutSec) = 0;
  virtual void SetTooltip(TextView text) = 0;
  // Status line 1017 ("你已掌握单词数:%d   还剩下:%d", see MasteredStatusText).
  virtual void ShowMasteredStatus(int mastered) = 0;
  // The hint each Start shows first: what masters an entry and what shows
  // it again where the bubbles come (see StartHintFor).
  virtual Text StartHint() const;
};

inline constexpr char16_t kStartHint[] =
    u"如果已经掌握了这个单词\n点击小泡泡,以后不会再显示了!\n要想此单词重复显示,右击托盘图标.";
// Where the bubbles are the desktop's notifications, whose servers take a
// click differently (some close the bubble on a click on its text and master
// only through its "已掌握" button), and the icon, if any, repeats an entry
// through its menu.
inline constexpr char16_t kStartHintNotifications[] =
    u"如果已经掌握了这个单词\n点击通知上的\"已掌握\"(没有按钮时点击通知),以后不会再显示了!\n"
    u"要想此单词重复显示,右击托盘图标,选\"再显示一次\".";
inline constexpr char16_t kStartHintNotificationsNoIcon[] =
    u"如果已经掌握了这个单词\n点击通知上的\"已掌握\"(没有按钮时点击通知),以后不会再显示了!";
// The hint for the road the bubbles take: balloons over the icon, or
// notifications with or without an icon.
TextView StartHintFor(bool asNotifications, bool withIcon);
inline constexpr uint32_t kStartHintTimeoutSec = 20;
// Shortest balloon timeout a tick asks for.
inline constexpr uint32_t kMinBalloonTimeoutSec = 10;

inline constexpr char16_t kProgressTipFormat[] = u"Tobrelun提示你:\n已显示单词数:%d\n未显示单词数:%d";
inline constexpr char16_t kBatchOverTipFormat[] = u"Tobrelun提示你:\n已显示单词数:%d\n请重新按开始背下一轮！";

// Composes a bubble from an entry with one part's boxes. Part 2 leaves out an
// empty part of speech; part 1 does not (it then ends with a line feed).
Text ComposeBubble(const WordEntry& entry, const PartBoxes& boxes, bool partTwo);

// Timer period in milliseconds for a waiting time in seconds. A waiting time
// of 0 runs at one second (a zero period would fire without pause); periods
// beyond an int's range of milliseconds are clamped to INT_MAX.
uint32_t TimerPeriodMs(uint32_t seconds);

// The batch steps that Start and the typing drill share: when the stored
// MaxWord differs from maxWord or the last batch ended, clear g_bBatchOver
// and rebuild the batch with maxWord from words. The writes are the caller's: when it
// returns true, storeMaxWord is true (write maxWord as MaxWord) and mastered
// holds RebuildBatch's count (show it in the status line); false leaves
// storeMaxWord false and mastered unchanged.
bool PrepareBatch(WordData& words, Batch& batch, uint32_t storedMaxWord, uint32_t maxWord, bool& storeMaxWord,
                  int& mastered, ReviewSchedule* reviews = nullptr);

// A new batch of the selected level. While reviews are on, the level's
// flags without a card get one first and its due entries lead the batch
// (RebuildBatchWithReviews); otherwise RebuildBatch alone.
// Returns the level's mastered count.
int BuildBatch(WordData& words, Batch& batch, uint32_t maxWord, ReviewSchedule* reviews);

// The first line of a bubble that brings back a mastered entry: a click now
// says "I still knew it".
inline constexpr char16_t kReviewBubbleMark[] = u"【复习】\n";

class BubbleCycle {
 public:
  // words, batch: the word data and the batch the cycle shows and marks;
  // they outlive the cycle. programFolder: the folder whose dat/ holds the
  // progress files.
  BubbleCycle(IBubbleHost& host, WordData& words, Batch& batch, std::filesystem::path programFolder)
      : m_host(host), m_words(words), m_batch(batch), m_programFolder(std::move(programFolder)) {}

  // Start after the batch steps and the animation: re-arm timer 1 with Time1
  // and show the hint balloon for 20 seconds.
  void Start(uint32_t time1);
  // One tick of timer 1.
  void OnTimer(uint32_t time1, uint32_t time2, uint32_t maxWord);
  // WM_MARK_MASTERED (2008): marks the current entry, saves its level's progress.
  long OnMarkMastered();
  // WM_REPEAT_ENTRY (2009): the next part-1 tick shows the current entry
  // again. On a review, the first repeat of a showing answers it Again.
  long OnRepeatEntry();
  // "撤销上次掌握": the last mastering or answer of this run taken back (its
  // flag cleared, or its card put back, and a review shown again in this
  // batch). False when there was nothing to take back.
  bool OnUndoLast();

  // Reviews: the schedule the answers go to (none: no reviews, nothing logged).
  void SetReviews(ReviewSchedule* reviews) { m_reviews = reviews; }

  // The words of the bubbles are spoken through speech (none: silent).
  void SetSpeech(WordSpeech* speech) { m_speech = speech; }

  // The text of the last bubble shown (m_strTip); empty after a tick that
  // showed none.
  const Text& TipText() const { return m_strTip; }

  const BubbleState& State() const { return m_state; }

 private:
  // Part 1 of a tick: repeat, draw, or end of the batch. False when the
  // batch ended (no bubble).
  bool NextPartOneEntry(uint32_t maxWord);

  IBubbleHost& m_host;
  WordData& m_words;
  Batch& m_batch;
  BubbleState m_state;
  std::filesystem::path m_programFolder;
  Text m_strTip;
  WordSpeech* m_speech = nullptr;
  ReviewSchedule* m_reviews = nullptr;
  // The review answered Again in its current showing (0: none), so that a
  // second repeat of the same showing does not count twice.
  int32_t m_againShown = 0;
};

}  // namespace velmarind
