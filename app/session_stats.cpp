/*
 * Answers the statistics window's questions from the live session, keeping no copy of its own, so
 * each call sees the session as it stands. Level counts and mastered lists share one walk over a
 * level's entries and test each against the session's progress flags. Review history comes from
 * the store instead, and failures there or in unmastering return false with a message for the
 * user.
 */
#include "app/session_stats.h"

#include "core/codec.h"
#include "schedule/review_store.h"
#include "words/progress.h"
#include "words/word_file.h"
#include "words/word_list.h"

namespace velmarind {

namespace {

// Calls f for each entry of level `level`: the selected level's list as
// the session holds it, another level's as its word file reads now.
template <typename F>
void ForEachEntry(Session& session, size_t level, F&& f) {
  const WordData& words = session.Words();
  if (static_cast<int>(level) == words.g_nCurLevel) {
    for (const WordEntry& entry : words.g_listWords) f(entry);
    return;
  }
  Text text;
  const std::filesystem::path path = session.Folder().DatFile(ToUtf8(session.Levels()[level].file));
  // An unreadable file ends the walk before f is called, so its level counts 0 of 0 and lists no
  // mastered entries.
  if (ReadWordFile(path, text) != WordFileRead::kOk) return;
  WordList list;
  SplitWordText(list, text);
  // These entries die with the local list, so f must copy whatever it keeps.
  for (const WordEntry& entry : list) f(entry);
}

}  // namespace

bool SessionStats::ReviewsOn() const { return m_session.Reviews().Option(); }

LearningDay SessionStats::Today() const { return velmarind::Today(m_session.Clock()); }

bool SessionStats::ReadHistory(std::vector<ReviewLogRow>& rows, std::vector<std::pair<CardKey, CardState>>& cards,
                               Text& why) {
  const ReviewStore* store = m_session.Reviews().Store();
  if (!store) {
    why = u"复习记录打不开,这里没有复习的数字:" + FromUtf8(m_session.ReviewStoreProblem());
    return false;
  }
  // If the cards fail after the log was read, rows may already be filled; use neither output on
  // false.
  if (store->WholeLog(rows) && store->AllCards(cards)) return true;
  why = u"复习记录读不出来:" + FromUtf8(store->File().string());
  return false;
}

std::vector<LevelCount> SessionStats::Levels() {
  std::vector<LevelCount> levels;
  const std::vector<SessionLevel>& listed = m_session.Levels();
  levels.reserve(listed.size());
  for (size_t i = 0; i < listed.size(); ++i) {
    LevelCount level{ToUtf8(listed[i].file), listed[i].name, 0, 0};
    ForEachEntry(m_session, i, [&](const WordEntry& entry) {
      ++level.total;
      if (IsMastered(m_session.Words(), static_cast<int>(i), entry.nNumber)) ++level.mastered;
    });
    // Pushed even at zero, so index i here stays the level index MasteredEntries expects.
    levels.push_back(std::move(level));
  }
  return levels;
}

std::vector<MasteredEntry> SessionStats::MasteredEntries(size_t level) {
  std::vector<MasteredEntry> entries;
  // Must precede the walk, which indexes the session's levels unchecked.
  if (level >= m_session.Levels().size()) return entries;
  ForEachEntry(m_session, level, [&](const WordEntry& entry) {
    if (!IsMastered(m_session.Words(), static_cast<int>(level), entry.nNumber)) return;
    entries.push_back({static_cast<uint32_t>(entry.nNumber), Text(entry.strWord.view()),
                       Text(entry.strReading.view()), Text(entry.strNote.view())});
  });
  return entries;
}

bool SessionStats::Unmaster(size_t level, std::span<const uint32_t> entries, Text& why) {
  if (m_session.UnmasterEntries(static_cast<int>(level), entries)) return true;
  why = u"取消掌握没能全部保存,请检查磁盘空间和权限。";
  return false;
}

}  // namespace velmarind
