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
  std::vector<bool> live;  // by counted row
  // Each counted row as part of an entry's history: under its own key,
  // and again under the new key of each move of its entry. `since` is
  // the position (in the log) from which it belongs to that key.
  struct Part {
    size_t row;
    size_t since;
    CardKey key;
  };
  std::vector<Part> parts;
  std::unordered_map<CardKey, std::vector<size_t>, KeyHash> standing;  // parts, oldest first
  // Where each entry's present history begins: after the last forgetting
  // of its level or its last taking back (log positions, +1).
  std::unordered_map<std::string, size_t> levelSince;
  std::unordered_map<CardKey, size_t, KeyHash> entrySince;
  auto historySince = [&](const CardKey& key) {
    const auto level = levelSince.find(key.level);
    const auto entry = entrySince.find(key);
    return std::max(level == levelSince.end() ? 0 : level->second, entry == entrySince.end() ? 0 : entry->second);
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    const ReviewLogRow& row = rows[i];
    CardKey key{row.level, row.entry};
    switch (row.kind) {
      case LogKind::FirstMastered:
      case LogKind::Review:
        standing[key].push_back(parts.size());
        parts.push_back({m_rows.size(), i, std::move(key)});
        m_rows.push_back({row.day, row.kind, row.rating, row.level});
        live.push_back(true);
        break;
      case LogKind::Undone: {
        auto it = standing.find(key);
        if (it != standing.end() && !it->second.empty()) {
          live[parts[it->second.back()].row] = false;
          it->second.pop_back();
        }
        break;
      }
      case LogKind::Reset:
        levelSince[row.level] = i + 1;
        break;
      case LogKind::Unmastered:
        entrySince[key] = i + 1;
        break;
      case LogKind::Backfilled:
      case LogKind::MovedFrom:
        break;
      case LogKind::MovedTo: {
        // The entry's present history goes with its card; the days stay
        // the days it was learned on, so no figure of a day changes.
        if (i == 0 || rows[i - 1].kind != LogKind::MovedFrom) break;
        const CardKey from{rows[i - 1].level, rows[i - 1].entry};
        const auto it = standing.find(from);
        if (from == key || it == standing.end()) break;
        const std::vector<size_t> moved = std::move(it->second);
        standing.erase(it);
        const size_t since = historySince(from);
        for (const size_t part : moved) {
          if (parts[part].since < since) continue;
          standing[key].push_back(parts.size());
          parts.push_back({parts[part].row, i, key});
        }
        break;
      }
    }
  }

  // Second pass: each entry's history since it was last forgotten, from
  // the rows that still count.
  for (const Part& part : parts) {
    if (!live[part.row] || part.since < historySince(part.key)) continue;
    EntryHistory& history = m_entries[part.key];
    const Counted& row = m_rows[part.row];
    if (row.kind == LogKind::FirstMastered && (!history.firstMastered || row.day < *history.firstMastered)) {
      history.firstMastered = row.day;
    }
    if (!history.lastReview || row.day > *history.lastReview) history.lastReview = row.day;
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
