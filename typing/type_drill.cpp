#include "typing/type_drill.h"

#include "review/batch.h"
#include "review/speech.h"
#include "words/levels.h"
#include "words/progress.h"
#include "words/word_list.h"

namespace velmarind {

int32_t g_nTypeShown = 0;
bool g_bTypeFullLayout = true;

namespace {

bool IsAnswerSpace(char16_t c) { return c == u' ' || c == u'\u3000'; }

TextView WithoutTrailingSpace(TextView t) {
  size_t e = t.size();
  while (e > 0 && IsWideSpace(t[e - 1])) --e;
  return t.substr(0, e);
}

Text CounterText(const char16_t* fmt, long long a, long long b) { return FormatInts(fmt, {a, b}); }

Text MasteredCounter(const char16_t* fmt) {
  const int mastered = CountMastered();
  return CounterText(fmt, mastered, static_cast<long long>(g_listWords.size()) - mastered);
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

void TypeDrill::Open() {
  g_nTypeShown = 0;
  if (DrawNext()) g_nTypeShown = 1;
  m_view.SetWordText(g_curEntry.strWord);
}

bool TypeDrill::DrawNext() {
  // Unlike the bubble timer, the drill starts a whole new batch when the
  // pass is used up, so it never stops while entries are left to practise.
  if (g_listPending.empty()) RebuildBatch(m_nMaxWord);
  if (g_listPending.empty()) {
    g_curEntry.strWord.clear();
    m_bHasEntry = false;
    return false;
  }
  DrawEntry();
  m_bHasEntry = true;
  return true;
}

bool TypeDrill::RefillAfterAnswer() {
  m_view.SetWordText(Text());
  m_view.SetInputText(Text());
  if (g_listPending.empty()) RebuildBatch(m_nMaxWord);
  if (g_listPending.empty()) {
    g_curEntry.strWord.clear();
    m_bHasEntry = false;
    return false;
  }
  return true;
}

void TypeDrill::NextAfterRightAnswer() {
  DrawEntry();
  m_bHasEntry = true;
  ++g_nTypeShown;
  m_view.SetWordText(g_curEntry.strWord);
  m_view.SetLabelText(kIdTypeShown, CounterText(kTypeShownFormat, g_nTypeShown,
                                                static_cast<long long>(g_listPending.size())));
  m_view.ShowMark(kMarkRight);
  m_view.RepaintWordArea();
  m_view.RepaintMarkArea();
}

void TypeDrill::ShowExplanation() {
  if (g_curEntry.strWord.empty()) return;
  m_view.SetLabelText(kIdTypeExplain, ExplanationText(g_curEntry, g_bTypeFullLayout));
}

void TypeDrill::OnCheckInput() {
  const Text word = m_view.WordText();
  const Text input = m_view.InputText();

  // Skip: the next word, nothing judged.
  if (input.empty()) {
    if (DrawNext()) ++g_nTypeShown;
    m_view.SetWordText(g_curEntry.strWord);
    m_view.RepaintWordArea();
    return;
  }

  // Every answer to an entry on screen is judged below: the entry is said
  // first, before a mastered mark empties its word or the next one is drawn.
  if (m_speech && m_bHasEntry) m_speech->OnAnswerJudged(g_curEntry, g_nCurEntryLevel);

  // Known: typed exactly; explained, not marked mastered.
  if (input == word) {
    if (!RefillAfterAnswer()) return;
    ShowExplanation();
    m_view.SetLabelText(kIdTypeMastered, MasteredCounter(kTypeKnownFormat));
    NextAfterRightAnswer();
    return;
  }

  // A space at the end asks for the explanation; with the word before it,
  // the entry is mastered. Once nothing is left to practise there is no
  // entry on screen that a space could master.
  if (IsAnswerSpace(input.back())) {
    ShowExplanation();
    if (m_bHasEntry && WithoutTrailingSpace(input) == TextView(word)) {
      int mastered = 0;
      MarkCurrentMastered(mastered, m_programFolder);  // saves the level's progress file
      m_view.SetLabelText(kIdTypeMastered, MasteredCounter(kTypeMasteredFormat));
      if (!RefillAfterAnswer()) return;
      NextAfterRightAnswer();
      return;
    }
    m_view.ShowMark(kMarkWrong);
    m_view.RepaintWordArea();
    m_view.RepaintMarkArea();
    return;
  }

  // Wrong: the input stays for another try.
  m_view.ShowMark(kMarkWrong);
  m_view.RepaintWordArea();
  m_view.RepaintMarkArea();
}

int FinishTypingDrill(const std::filesystem::path& programFolder) {
  // A failed save leaves the level marked unsaved, which the status line
  // tells; the exit saves it again.
  if (g_nCurLevel >= 0 && g_nCurLevel < kMaxLevels)
    (void)SaveProgressFile(ProgressFilePath(g_nCurLevel, programFolder), g_nCurLevel);
  return CountMastered();
}

}  // namespace velmarind
