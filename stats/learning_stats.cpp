#include "stats/learning_stats.h"

#include <algorithm>
#include <functional>

namespace velmarind {

size_t LearningHistory::KeyHash::operator()(const CardKey& key) const noexcept {
  return std::hash<std::string>{}(key.level) * 31u + key.entry;
}

LearningHistory::LearningHistory(std::span<const ReviewLogRow> rows) {
  // First pass: which rows count. An Undone row cancels the latest counted
  // row of its entry that is still standing.
  std::vector<bool> live;
  std::vector<CardKey> keys;
  std::unordered_map<CardKey, std::vector<size_t>, KeyHash> standing;
  // Where each entry's present history begins: after the last forgetting
  // of its level or its last taking back (row positions, +1).
  std::unordered_map<std::string, size_t> levelSince;
  std::unordered_map<CardKey, size_t, KeyHash> entrySince;
  for (size_t i = 0; i < rows.size(); ++i) {
    const ReviewLogRow& row = rows[i];
    CardKey key{row.level, row.entry};
    switch (row.kind) {
      case LogKind::FirstMastered:
      case LogKind::Review:
        standing[key].push_back(m_rows.size());
        m_rows.push_back({row.day, row.kind, row.rating, row.level});
        live.push_back(true);
        keys.push_back(std::move(key));
        break;
      case LogKind::Undone: {
        auto it = standing.find(key);
        if (it != standing.end() && !it->second.empty()) {
          live[it->second.back()] = false;
          it->second.pop_back();
        }
        break;
      }
      case LogKind::Reset:
        levelSince[row.level] = m_rows.size();
        break;
      case LogKind::Unmastered:
        entrySince[key] = m_rows.size();
        break;
      case LogKind::Backfilled:
        break;
    }
  }

  // Second pass: each entry's history since it was last forgotten, then
  // only the rows that still count.
  for (size_t i = 0; i < m_rows.size(); ++i) {
    if (!live[i]) continue;
    const CardKey& key = keys[i];
    const auto level = levelSince.find(key.level);
    const auto entry = entrySince.find(key);
    const size_t since = std::max(level == levelSince.end() ? 0 : level->second,
                                  entry == entrySince.end() ? 0 : entry->second);
    if (i < since) continue;
    EntryHistory& history = m_entries[key];
    if (m_rows[i].kind == LogKind::FirstMastered && !history.firstMastered) history.firstMastered = m_rows[i].day;
    history.lastReview = m_rows[i].day;
  }
  size_t kept = 0;
  for (size_t i = 0; i < m_rows.size(); ++i) {
    if (!live[i]) continue;
    if (kept != i) m_rows[kept] = std::move(m_rows[i]);
    ++kept;
  }
  m_rows.resize(kept);
}

std::vector<DayActivity> LearningHistory::Days(LearningDay from, LearningDay to) const {
  std::vector<DayActivity> days;
  if (to < from) return days;
  days.resize(static_cast<size_t>(to - from) + 1);
  for (size_t i = 0; i < days.size(); ++i) days[i].day = from + static_cast<LearningDay>(i);
  for (const Counted& row : m_rows) {
    if (row.day < from || row.day > to) continue;
    DayActivity& day = days[static_cast<size_t>(row.day - from)];
    if (row.kind == LogKind::FirstMastered) {
      ++day.mastered;
    } else if (row.rating == static_cast<int32_t>(Rating::Again)) {
      ++day.forgotten;
    } else {
      ++day.remembered;
    }
  }
  return days;
}

int32_t LearningHistory::Streak(LearningDay today) const {
  std::vector<LearningDay> active;
  active.reserve(m_rows.size());
  for (const Counted& row : m_rows) {
    if (row.day <= today) active.push_back(row.day);
  }
  std::sort(active.begin(), active.end());
  active.erase(std::unique(active.begin(), active.end()), active.end());
  if (active.empty()) return 0;
  LearningDay expected = active.back() == today ? today : today - 1;
  int32_t streak = 0;
  for (auto it = active.rbegin(); it != active.rend() && *it == expected; ++it, --expected) ++streak;
  return streak;
}

TodayFigures LearningHistory::Today(LearningDay today) const {
  const DayActivity day = Days(today, today).front();
  TodayFigures figures;
  figures.mastered = day.mastered;
  figures.remembered = day.remembered;
  figures.forgotten = day.forgotten;
  figures.streak = Streak(today);
  return figures;
}

LevelAnswers LearningHistory::AnswersOf(const std::string& level, LearningDay from, LearningDay to) const {
  LevelAnswers answers;
  for (const Counted& row : m_rows) {
    if (row.kind != LogKind::Review || row.day < from || row.day > to || row.level != level) continue;
    ++answers.answered;
    if (row.rating != static_cast<int32_t>(Rating::Again)) ++answers.remembered;
  }
  return answers;
}

EntryHistory LearningHistory::HistoryOf(const CardKey& key) const {
  const auto it = m_entries.find(key);
  return it == m_entries.end() ? EntryHistory{} : it->second;
}

std::vector<int32_t> DueForecast(std::span<const std::pair<CardKey, CardState>> cards, LearningDay today, int32_t days) {
  std::vector<int32_t> perDay(static_cast<size_t>(std::max(days, 0)), 0);
  if (perDay.empty()) return perDay;
  for (const auto& [key, card] : cards) {
    const LearningDay due = std::max(card.due, today);
    if (due - today < days) ++perDay[static_cast<size_t>(due - today)];
  }
  return perDay;
}

int32_t StillDueToday(std::span<const std::pair<CardKey, CardState>> cards, LearningDay today) {
  return static_cast<int32_t>(std::count_if(cards.begin(), cards.end(), [today](const auto& card) {
    return card.second.due <= today && card.second.lastReview < today;
  }));
}

}  // namespace velmarind
