#include "typing/type_drill.h"

#include "review/batch.h"
#include "review/bubble_cycle.h"
#include "review/review_schedule.h"
#include "review/speech.h"
#include "words/progress.h"
#include "words/word_data.h"

namespace velmarind {

namespace {

bool IsAnswerSpace(char16_t c) { return c == u' ' || c == u'\u3000'; }

TextView WithoutTrailingSpace(TextView t) {
  size_t e = t.size();
  while (e > 0 && IsWideSpace(t[e - 1])) --e;
  return t.substr(0, e);
}

Text CounterText(const char16_t* fmt, long long a, long long b) { return FormatInts(fmt, {a, b}); }

Text MasteredCounter(WordData& words, const char16_t* fmt) {
  const int mastered = CountMastered(words);
  return CounterText(fmt, mastered, static_cast<long long>(words.g_listWords.size()) - mastered);
}

}  // namespace

Text ExplanationText(const WordEntry& entry, bool fullLayout) {
  if (entry.strWord.empty()) return Text();
  Text text = entry.strWord;
  if (!entry.strReading.empty() && entry.strReading != entry.strWord) {
    text += u'\n';
    text += entry.strReading;
  }
  text += u'\n';
  text += entry.strNote;
  text += u'\n';
  text += PosText(entry.PosView());
  if (!fullLayout) {
    for (char16_t& c : text)
      if (c == u'\n') c = u' ';
  }
  return text;
}

Text RecallPrompt(const WordEntry& entry) {
  if (entry.strWord.empty()) return Text();
  Text prompt;
  auto add = [&prompt](TextView part) {
    if (part.empty()) return;
    if (!prompt.empty()) prompt += u"  ";
    prompt += part;
  };
  add(entry.strNote);
  if (entry.strReading != entry.strWord) add(entry.strReading);
  add(PosText(entry.PosView()));
  return prompt.empty() ? entry.strWord : prompt;
}

void TypeDrill::Open() {
  m_state.g_nTypeShown = 0;
  if (DrawNext()) m_state.g_nTypeShown = 1;
  ShowCurrent();
}

void TypeDrill::SetRecall(bool on) {
  if (on == m_bRecall) return;
  m_bRecall = on;
  ShowCurrent();
  m_view.RepaintWordArea();
}

void TypeDrill::ShowCurrent() {
  const WordEntry& entry = m_words.g_curEntry;
  m_view.SetWordText(m_bRecall ? RecallPrompt(entry) : entry.strWord);
}

Text TypeDrill::ExpectedWord() const { return m_bRecall ? m_words.g_curEntry.strWord : m_view.WordText(); }

void TypeDrill::OnWrongAnswer() {
  if (m_bRecall) ShowExplanation();
  m_view.ShowMark(kMarkWrong);
  m_view.RepaintWordArea();
  m_view.RepaintMarkArea();
}

bool TypeDrill::DrawNext() {
  // Unlike the bubble timer, the drill starts a whole new batch when the
  // pass is used up, so it never stops while entries are left to practise.
  if (m_batch.g_listPending.empty()) BuildBatch(m_words, m_batch, m_nMaxWord, m_reviews);
  if (m_batch.g_listPending.empty()) {
    m_words.g_curEntry.strWord.clear();
    m_bHasEntry = false;
    return false;
  }
  DrawEntry(m_words, m_batch);
  m_gradedShown = 0;
  m_bHasEntry = true;
  return true;
}

bool TypeDrill::RefillAfterAnswer() {
  m_view.SetWordText(Text());
  m_view.SetInputText(Text());
  if (m_batch.g_listPending.empty()) BuildBatch(m_words, m_batch, m_nMaxWord, m_reviews);
  if (m_batch.g_listPending.empty()) {
    m_words.g_curEntry.strWord.clear();
    m_bHasEntry = false;
    return false;
  }
  return true;
}

void TypeDrill::NextAfterRightAnswer() {
  DrawEntry(m_words, m_batch);
  m_gradedShown = 0;
  m_bHasEntry = true;
  ++m_state.g_nTypeShown;
  ShowCurrent();
  m_view.SetLabelText(kIdTypeShown, CounterText(kTypeShownFormat, m_state.g_nTypeShown,
                                                static_cast<long long>(m_batch.g_listPending.size())));
  m_view.ShowMark(kMarkRight);
  m_view.RepaintWordArea();
  m_view.RepaintMarkArea();
}

void TypeDrill::ShowExplanation() {
  if (m_words.g_curEntry.strWord.empty()) return;
  m_view.SetLabelText(kIdTypeExplain, ExplanationText(m_words.g_curEntry, m_state.g_bTypeFullLayout));
}

void TypeDrill::OnCheckInput() {
  const Text word = ExpectedWord();
  const Text input = m_view.InputText();

  // Skip: the next word, nothing judged.
  if (input.empty()) {
    if (DrawNext()) ++m_state.g_nTypeShown;
    ShowCurrent();
    m_view.RepaintWordArea();
    return;
  }

  // Every answer to an entry on screen is judged below: the entry is said
  // first, before a mastered mark empties its word or the next one is drawn.
  if (m_speech && m_bHasEntry) m_speech->OnAnswerJudged(m_words.g_curEntry, m_words.g_nCurEntryLevel);

  // Known: typed exactly; explained, not marked mastered.
  if (input == word) {
    GradeReview(true);
    if (!RefillAfterAnswer()) return;
    ShowExplanation();
    m_view.SetLabelText(kIdTypeMastered, MasteredCounter(m_words, kTypeKnownFormat));
    NextAfterRightAnswer();
    return;
  }

  // A space at the end asks for the explanation; with the word before it,
  // the entry is mastered. Once nothing is left to practise there is no
  // entry on screen that a space could master.
  if (IsAnswerSpace(input.back())) {
    ShowExplanation();
    if (m_bHasEntry && WithoutTrailingSpace(input) == TextView(word)) {
      const int32_t number = m_words.g_curEntry.nNumber;
      const int level = m_words.g_nCurEntryLevel;
      const bool review = m_reviews && IsPendingReview(m_words, m_batch);
      GradeReview(true);
      const bool wasMastered = IsMastered(m_words, level, number);
      int mastered = 0;
      // Saves the level's progress file; a new mastering is its first review.
      if (MarkCurrentMastered(m_words, mastered, m_programFolder) && m_reviews && !review && !wasMastered) {
        (void)m_reviews->Mastered(level, static_cast<uint32_t>(number), AnswerSource::Drill);
      }
      m_view.SetLabelText(kIdTypeMastered, MasteredCounter(m_words, kTypeMasteredFormat));
      if (!RefillAfterAnswer()) return;
      NextAfterRightAnswer();
      return;
    }
    GradeReview(false);
    OnWrongAnswer();
    return;
  }

  // Wrong: the input stays for another try.
  GradeReview(false);
  OnWrongAnswer();
}

void TypeDrill::GradeReview(bool right) {
  if (!m_reviews || !m_bHasEntry || !IsPendingReview(m_words, m_batch)) return;
  const int32_t number = m_words.g_curEntry.nNumber;
  if (m_gradedShown == number) return;
  m_gradedShown = number;
  (void)m_reviews->Answer(m_words.g_nCurEntryLevel, static_cast<uint32_t>(number), right ? Rating::Good : Rating::Again,
                          AnswerSource::Drill);
  if (right) m_batch.g_reviews.erase(number);
}

int FinishTypingDrill(WordData& words, const std::filesystem::path& programFolder) {
  // A failed save leaves the level marked unsaved, which the status line
  // tells; the exit saves it again.
  const int level = words.g_nCurLevel;
  if (level >= 0 && level < kMaxLevels) (void)SaveProgressFile(words, ProgressFilePath(level, programFolder), level);
  return CountMastered(words);
}

}  // namespace velmarind
