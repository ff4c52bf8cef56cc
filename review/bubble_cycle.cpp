#include "review/bubble_cycle.h"

#include <algorithm>
#include <climits>

#include "review/batch.h"
#include "review/speech.h"
#include "words/progress.h"
#include "words/word_data.h"

namespace velmarind {

namespace {

// The balloon timeout of a tick: 10 s, or the waiting time when longer.
uint32_t BalloonTimeout(uint32_t waitSec) { return std::max(kMinBalloonTimeoutSec, waitSec); }

}  // namespace

Text ComposeBubble(const WordEntry& entry, const PartBoxes& boxes, bool partTwo) {
  Text tip;
  if (boxes.word) tip += entry.strWord;
  if (boxes.reading) {
    if (entry.strReading != entry.strWord) {
      if (!tip.empty() && !entry.strReading.empty()) {
        tip += u'(';
        tip += entry.strReading;
        tip += u')';
      } else {
        tip += entry.strReading;
      }
    } else if (tip.empty()) {
      // A word is never followed by the same text as its reading.
      tip += entry.strReading;
    }
  }
  if (boxes.note) {
    if (!tip.empty()) tip += u'\n';
    tip += entry.strNote;
  }
  const TextView pos = entry.PosView();
  if (boxes.pos && (!partTwo || !pos.empty())) {
    if (!tip.empty()) tip += u'\n';
    tip += PosText(pos);
  }
  return tip;
}

uint32_t TimerPeriodMs(uint32_t seconds) {
  const uint64_t ms = static_cast<uint64_t>(seconds) * 1000u;
  return static_cast<uint32_t>(std::clamp<uint64_t>(ms, 1000u, static_cast<uint64_t>(INT_MAX)));
}

bool PrepareBatch(WordData& words, Batch& batch, uint32_t storedMaxWord, uint32_t maxWord, bool& storeMaxWord,
                  int& mastered) {
  storeMaxWord = false;
  if (storedMaxWord == maxWord && !batch.g_bBatchOver) return false;  // the batch goes on
  batch.g_bBatchOver = false;
  storeMaxWord = true;
  mastered = RebuildBatch(words, batch, maxWord);
  return true;
}

void BubbleCycle::Start(uint32_t time1) {
  m_host.ArmTimer1(time1);
  m_strTip = kStartHint;
  m_host.ShowBalloonTip(m_strTip, kStartHintTimeoutSec);
}

bool BubbleCycle::NextPartOneEntry(uint32_t maxWord) {
  if (m_state.g_bRepeat) {
    m_state.g_bRepeat = false;  // show the current entry once more
    return true;
  }
  if (!m_batch.g_listPending.empty()) {
    DrawEntry(m_words, m_batch);
    return true;
  }
  // The pass is over: the entries not mastered form the next one.
  RefillFromShown(m_words, m_batch);
  m_host.ShowMasteredStatus(CountMastered(m_words));
  if (!m_batch.g_listPending.empty()) {
    DrawEntry(m_words, m_batch);
    return true;
  }
  // Every entry of the batch is mastered.
  m_host.StopTimer1();
  m_words.g_curEntry.strWord.clear();
  m_host.SetTooltip(WithUnsavedNotice(m_words, FormatInts(kBatchOverTipFormat, {static_cast<long long>(maxWord)})));
  m_batch.g_bBatchOver = true;
  return false;
}

void BubbleCycle::OnTimer(uint32_t time1, uint32_t time2, uint32_t maxWord) {
  m_strTip.clear();
  uint32_t timeout = kMinBalloonTimeoutSec;
  const bool rearm = time1 != time2;
  bool partTwo = false;

  int32_t& partState = m_state.g_nPartState;
  if (m_host.TwoParts()) {
    if (partState > 1) {
      // First bubble since the program started: the timer keeps its period.
      partState = 0;
    } else if (partState == 0) {
      partTwo = true;
      timeout = BalloonTimeout(time2);
      if (rearm) m_host.ArmTimer1(time1);
      partState = 1;
    } else {
      timeout = BalloonTimeout(time1);
      if (rearm) m_host.ArmTimer1(time2);
      partState = 0;
    }
  } else {
    partState = 0;
    if (rearm) m_host.ArmTimer1(time1);
    timeout = BalloonTimeout(time1);
  }

  PartBoxes boxes;
  if (partTwo) {
    // A mastered entry (its word emptied), no entry yet, or an entry without
    // a word: no second part.
    if (m_words.g_curEntry.strWord.empty()) return;
    boxes = m_host.Part2();
  } else {
    if (!NextPartOneEntry(maxWord)) return;
    boxes = m_host.Part1();
  }
  m_strTip = ComposeBubble(m_words.g_curEntry, boxes, partTwo);

  m_host.ShowBalloonTip(m_strTip, timeout);
  if (m_speech) m_speech->OnBubble(m_words.g_curEntry, m_words.g_nCurEntryLevel, boxes, partTwo);
  const auto pending = static_cast<long long>(m_batch.g_listPending.size());
  m_host.SetTooltip(
      WithUnsavedNotice(m_words, FormatInts(kProgressTipFormat, {static_cast<long long>(maxWord) - pending, pending})));
}

long BubbleCycle::OnMarkMastered() {
  int mastered = 0;
  if (MarkCurrentMastered(m_words, mastered, m_programFolder)) {
    m_host.ShowMasteredStatus(mastered);
    // The flag stays in memory and is written at the next save.
    if (HasUnsavedProgress(m_words)) m_host.SetTooltip(kUnsavedNotice);
  } else if (m_words.g_curEntry.nNumber > kMaxFlagCount && HasUnsavedProgress(m_words)) {
    // An entry number no progress file can hold: told as a failed save.
    m_host.ShowMasteredStatus(CountMastered(m_words));
    m_host.SetTooltip(kUnsavedNotice);
  }
  return 0;
}

long BubbleCycle::OnRepeatEntry() {
  if (m_words.g_curEntry.nNumber == 0) return 0;
  m_state.g_nPartState = 0;
  m_state.g_bRepeat = true;
  return 0;
}

}  // namespace velmarind
