#include "review/bubble_cycle.h"

#include <algorithm>
#include <climits>

#include "review/batch.h"
#include "review/review_schedule.h"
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
                  int& mastered, ReviewSchedule* reviews) {
  storeMaxWord = false;
  if (storedMaxWord == maxWord && !batch.g_bBatchOver) return false;  // the batch goes on
  batch.g_bBatchOver = false;
  storeMaxWord = true;
  mastered = BuildBatch(words, batch, maxWord, reviews);
  return true;
}

int BuildBatch(WordData& words, Batch& batch, uint32_t maxWord, ReviewSchedule* reviews) {
  if (!reviews || !reviews->Active()) return RebuildBatch(words, batch, maxWord);
  (void)reviews->Backfill(words, words.g_nCurLevel);  // tried again at the next batch when refused
  return RebuildBatchWithReviews(words, batch, maxWord, reviews->DueEntries(words.g_nCurLevel, maxWord));
}

Text IBubbleHost::StartHint() const { return Text(kStartHint); }

TextView StartHintFor(bool asNotifications, bool withIcon) {
  if (!asNotifications) return kStartHint;
  return withIcon ? TextView(kStartHintNotifications) : TextView(kStartHintNotificationsNoIcon);
}

void BubbleCycle::Start(uint32_t time1) {
  m_host.ArmTimer1(time1);
  m_strTip = m_host.StartHint();
  m_host.ShowBalloonTip(m_strTip, kStartHintTimeoutSec);
}

bool BubbleCycle::NextPartOneEntry(uint32_t maxWord) {
  if (m_state.g_bRepeat) {
    m_state.g_bRepeat = false;  // show the current entry once more
    return true;
  }
  m_againShown = 0;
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
  if (IsPendingReview(m_words, m_batch)) m_strTip.insert(0, kReviewBubbleMark);

  m_host.ShowBalloonTip(m_strTip, timeout);
  if (m_speech) m_speech->OnBubble(m_words.g_curEntry, m_words.g_nCurEntryLevel, boxes, partTwo);
  const auto pending = static_cast<long long>(m_batch.g_listPending.size());
  m_host.SetTooltip(
      WithUnsavedNotice(m_words, FormatInts(kProgressTipFormat, {static_cast<long long>(maxWord) - pending, pending})));
}

long BubbleCycle::OnMarkMastered() {
  const int32_t number = m_words.g_curEntry.nNumber;
  const int level = m_words.g_nCurEntryLevel;
  if (m_reviews && IsPendingReview(m_words, m_batch)) {
    // A review still known: answered Good, out of this batch, no part 2.
    if (!m_reviews->Answer(level, static_cast<uint32_t>(number), Rating::Good, AnswerSource::Bubble)) {
      m_host.SetTooltip(kUnsavedNotice);  // told as a failed save; it stays due
    }
    m_batch.g_reviews.erase(number);
    m_words.g_curEntry.strWord.clear();
    m_host.ShowMasteredStatus(CountMastered(m_words));
    return 0;
  }
  const bool wasMastered = IsMastered(m_words, level, number);
  int mastered = 0;
  if (MarkCurrentMastered(m_words, mastered, m_programFolder)) {
    // The first review of the entry, rated Good (a click on an entry that
    // was mastered already changes nothing).
    const bool logged = !m_reviews || wasMastered ||
                        m_reviews->Mastered(level, static_cast<uint32_t>(number), AnswerSource::Bubble) ||
                        !m_reviews->HasStore();
    m_host.ShowMasteredStatus(mastered);
    // A review store that refused the row: told as a failed save.
    if (!logged) m_host.SetTooltip(kUnsavedNotice);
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
  const int32_t number = m_words.g_curEntry.nNumber;
  if (number == 0) return 0;
  if (m_reviews && IsPendingReview(m_words, m_batch) && m_againShown != number) {
    // Forgotten: answered Again; it stays in the batch until it is clicked.
    if (!m_reviews->Answer(m_words.g_nCurEntryLevel, static_cast<uint32_t>(number), Rating::Again,
                           AnswerSource::Bubble)) {
      m_host.SetTooltip(kUnsavedNotice);
    }
    m_againShown = number;
  }
  m_state.g_nPartState = 0;
  m_state.g_bRepeat = true;
  return 0;
}

bool BubbleCycle::OnUndoLast() {
  if (!m_reviews) return false;
  const std::optional<ReviewSchedule::LastStep> step = m_reviews->Undo(AnswerSource::Undo);
  if (!step) return false;
  const int32_t number = static_cast<int32_t>(step->entry);
  if (step->mastering) {
    // Not mastered after all: shown again in the next pass of the batch.
    (void)UnmarkMastered(m_words, step->level, number, m_programFolder);
  } else if (step->level == m_words.g_nCurLevel) {
    // The answer is to be given again: the review is back in the batch.
    const bool inBatch =
        std::any_of(m_batch.g_listShown.begin(), m_batch.g_listShown.end(),
                    [number](const WordEntry& e) { return e.nNumber == number; }) ||
        std::any_of(m_batch.g_listPending.begin(), m_batch.g_listPending.end(),
                    [number](const WordEntry& e) { return e.nNumber == number; });
    if (inBatch) m_batch.g_reviews.insert(number);
  }
  m_againShown = 0;
  m_host.ShowMasteredStatus(CountMastered(m_words));
  return true;
}

}  // namespace velmarind
