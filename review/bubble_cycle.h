// The review cycle: Start, the ticks of timer 1 that show the bubbles, and
// the answers that come back through the tray icon. Plain logic over the
// timer, the balloons and the dialog's check boxes.
#pragma once

#include <cstdint>

#include "core/text.h"
#include "words/word_entry.h"

namespace velmarind {

// Part state: 0 part 1 shown last, 1 part 2 shown last, above 1 none yet.
extern int32_t g_nPartState;  // 9 at start
extern bool g_bRepeat;

// The four display boxes of one part.
struct PartBoxes {
  bool word = false;     // 1001 / 1006
  bool reading = false;  // 1003 / 1008
  bool note = false;     // 1002 / 1007
  bool pos = false;      // 1004 / 1009
};

// What the cycle needs from the main dialog and the desktop.
class IBubbleHost {
 public:
  virtual ~IBubbleHost() = default;
  virtual bool TwoParts() const = 0;     // box 1011
  virtual PartBoxes Part1() const = 0;
  virtual PartBoxes Part2() const = 0;
  // Timer 1: stop, then start anew with a period in seconds.
  virtual void ArmTimer1(uint32_t seconds) = 0;
  virtual void StopTimer1() = 0;
  virtual void ShowBalloonTip(TextView text, uint32_t timeoutSec) = 0;
  virtual void SetTooltip(TextView text) = 0;
  virtual void ShowMasteredStatus(int mastered) = 0;
};

inline constexpr char16_t kStartHint[] =
    u"如果已经掌握了这个单词\n点击小泡泡,以后不会再显示了!\n要想此单词重复显示,右击托盘图标.";

// Composes a bubble from an entry with one part's boxes. Part 2 leaves out an
// empty part of speech; part 1 does not.
Text ComposeBubble(const WordEntry& entry, const PartBoxes& boxes, bool partTwo);

// Periods below one second run at one second; longer ones are clamped to the
// timer's range.
uint32_t TimerPeriodMs(uint32_t seconds);

// The batch steps that Start and the typing drill share: when the stored
// MaxWord differs from maxWord or the last batch ended, clear the flag,
// store maxWord (through storeMaxWord) and rebuild. Returns true when it
// rebuilt; mastered then holds RebuildBatch's count.
bool PrepareBatch(uint32_t storedMaxWord, uint32_t maxWord, bool& storeMaxWord, int& mastered);

class BubbleCycle {
 public:
  explicit BubbleCycle(IBubbleHost& host) : m_host(host) {}

  // Start after the batch steps and the animation: re-arm timer 1 with Time1
  // and show the hint balloon for 20 seconds.
  void Start(uint32_t time1);
  // One tick of timer 1.
  void OnTimer(uint32_t time1, uint32_t time2, uint32_t maxWord);
  // WM_MARK_MASTERED: marks g_curEntry, saves its level's progress.
  long OnMarkMastered();
  // WM_REPEAT_ENTRY.
  long OnRepeatEntry();

 private:
  IBubbleHost& m_host;
};

}  // namespace velmarind
