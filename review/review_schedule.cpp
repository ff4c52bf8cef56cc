/*
 * Keeps the review cards of the levels in memory in front of a ReviewStore and turns masterings,
 * answers and undos into card changes with log rows. A level number is first mapped to its string
 * key, and the cards under that key are loaded from the store on first use. Changes go to the
 * store first and reach the cached cards only when that write succeeded, so a failed write leaves
 * memory and store in agreement. Masterings and answers also leave one remembered step, which Undo
 * uses to put the previous card back. SetStore and SetLevelKeys must have run before cards can be
 * reached.
 */
#include "review/review_schedule.h"

#include <algorithm>

#include "schedule/review_store.h"
#include "words/progress.h"
#include "words/word_data.h"

namespace velmarind {

// An empty fuzz is allowed: Mastered and Answer then pass nullopt to the scheduler instead of
// calling it.
ReviewSchedule::ReviewSchedule(const IClock& clock, std::function<double()> fuzz)
    : m_clock(clock), m_fuzz(std::move(fuzz)) {}

// Defined here because deleting through unique_ptr needs the complete ReviewStore type, which this
// file includes.
ReviewSchedule::~ReviewSchedule() = default;

// Cards cached from the previous store must not be mixed with the new one, and moves that failed
// there no longer block Backfill. A null store is accepted: LevelCards then returns nullptr.
void ReviewSchedule::SetStore(std::unique_ptr<ReviewStore> store) {
  m_store = std::move(store);
  m_cards.clear();
  m_movesPending = false;
}

void ReviewSchedule::SetLevelKeys(std::vector<std::string> keys) { m_levelKeys = std::move(keys); }

// Null for a negative or too large level and for an empty key, so a level without a key has no
// cards. The pointer is into m_levelKeys and lasts until the keys are replaced.
const std::string* ReviewSchedule::LevelKey(int level) const {
  if (level < 0 || static_cast<size_t>(level) >= m_levelKeys.size() || m_levelKeys[static_cast<size_t>(level)].empty()) {
    return nullptr;
  }
  return &m_levelKeys[static_cast<size_t>(level)];
}

// The result points into m_cards, so it must not be kept across SetStore, ResetLevel or
// FollowMoves, which erase entries there. A non-null result also proves that LevelKey(level) is
// non-null, which callers rely on when they dereference it.
ReviewSchedule::Cards* ReviewSchedule::LevelCards(int level) {
  const std::string* key = LevelKey(level);
  if (!m_store || !key) return nullptr;
  auto it = m_cards.find(*key);
  if (it != m_cards.end()) return &it->second;
  std::vector<std::pair<uint32_t, CardState>> loaded;
  if (!m_store->LoadCards(*key, loaded)) return nullptr;  // tried again at the next use
  Cards& cards = m_cards[*key];
  cards.reserve(loaded.size());
  for (auto& [entry, card] : loaded) cards.emplace(entry, card);
  return &cards;
}

ReviewLogRow ReviewSchedule::Row(const std::string& level, uint32_t entry, LogKind kind, int32_t rating,
                                 int32_t elapsed, int32_t scheduled, AnswerSource source) const {
  // The clock is read once, so time and day of a row cannot fall on different sides of a day
  // change.
  const int64_t now = m_clock.NowSeconds();
  return ReviewLogRow{.id = 0,
                      .time = now,
                      .day = LearningDayOf(m_clock, now),
                      .level = level,
                      .entry = entry,
                      .kind = kind,
                      .rating = rating,
                      .elapsedDays = elapsed,
                      .scheduledDays = scheduled,
                      .source = source};
}

bool ReviewSchedule::Backfill(const WordData& words, int level) {
  Cards* cards = LevelCards(level);
  // While moves are pending, cards may still sit under their old numbers; filling in now would
  // make new cards for entries whose own card is yet to arrive.
  if (!cards || m_movesPending || level < 0 || level >= kMaxLevels) return false;
  const auto& flags = words.g_pFlags[static_cast<size_t>(level)];
  // The word list covers the current level alone, so other levels are left as they are, and that
  // counts as success.
  if (!flags || level != words.g_nCurLevel) return true;
  // Only entries the list holds: a flag left at a number the list gave up
  // (an entry that moved to another list took its card along) would get a
  // card that never comes up.
  std::vector<bool> listed(flags->size(), false);
  const WordList& list = words.g_listWords;
  for (const WordEntry& entry : list) {
    // Numbers start at 1, and one beyond the flags is skipped rather than written outside the
    // vector.
    if (entry.nNumber > 0 && static_cast<size_t>(entry.nNumber) < listed.size()) {
      listed[static_cast<size_t>(entry.nNumber)] = true;
    }
  }
  std::vector<uint32_t> missing;
  for (size_t n = 1; n < flags->size(); ++n) {
    if ((*flags)[n] != 0 && listed[n] && !cards->contains(static_cast<uint32_t>(n))) {
      missing.push_back(static_cast<uint32_t>(n));
    }
  }
  if (missing.empty()) return true;
  const std::string& key = *LevelKey(level);
  const LearningDay today = Today(m_clock);
  // Each gets the card of a first Good, due on its share of the next days.
  const CardState firstGood = m_fsrs.Answer(CardState{}, Rating::Good, today).card;
  std::vector<std::pair<CardKey, CardState>> made;
  std::vector<ReviewLogRow> rows;
  made.reserve(missing.size());
  rows.reserve(missing.size());
  const uint64_t n = missing.size();
  for (uint64_t j = 0; j < n; ++j) {
    CardState card = firstGood;
    // j stays below n, so the offsets run from 1 to kBackfillDays in list order. A single missing
    // entry gets 1 day; of four, the last gets 1 + 3 * kBackfillDays / 4, rounded down.
    card.scheduledDays = 1 + static_cast<int32_t>(j * kBackfillDays / n);
    card.due = today + card.scheduledDays;
    made.push_back({CardKey{key, missing[j]}, card});
    rows.push_back(Row(key, missing[j], LogKind::Backfilled, 0, 0, card.scheduledDays, AnswerSource::Backfill));
  }
  // On failure the cache is untouched, so the next call finds the same entries missing and tries
  // again.
  if (!m_store->RecordMany(made, rows)) return false;
  for (auto& [cardKey, card] : made) cards->insert_or_assign(cardKey.entry, card);
  return true;
}

bool ReviewSchedule::FollowMoves(const std::vector<std::pair<CardKey, CardKey>>& moves, size_t* moved) {
  if (moved != nullptr) *moved = 0;
  if (!m_store) return false;
  if (moves.empty()) return true;
  // A failed move sets the flag that holds Backfill back; a later successful one clears it.
  m_movesPending = !m_store->MoveCards(moves, Row({}, 0, LogKind::MovedFrom, 0, 0, 0, AnswerSource::Update), moved);
  if (m_movesPending) return false;
  // The levels read before are read again at their next use.
  for (const auto& [from, to] : moves) {
    m_cards.erase(from.level);
    m_cards.erase(to.level);
  }
  return true;
}

std::vector<uint32_t> ReviewSchedule::DueEntries(int level, size_t max) {
  std::vector<uint32_t> due;
  if (!Active() || max == 0) return due;
  Cards* cards = LevelCards(level);
  if (!cards) return due;
  const LearningDay today = Today(m_clock);
  std::vector<std::pair<LearningDay, uint32_t>> found;
  for (const auto& [entry, card] : *cards) {
    if (card.due <= today) found.emplace_back(card.due, entry);
  }
  const size_t keep = std::min(max, found.size());
  // Pairs order by due day, then by entry number. With max 2 and entries 3, 9 and 4 due on days
  // 12, 10 and 10, the result is 4, 9.
  std::partial_sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(keep), found.end());
  due.reserve(keep);
  for (size_t i = 0; i < keep; ++i) due.push_back(found[i].second);
  return due;
}

// Counts without a cap and without the Active() test that DueEntries makes.
size_t ReviewSchedule::DueCount(int level) {
  Cards* cards = LevelCards(level);
  if (!cards) return 0;
  const LearningDay today = Today(m_clock);
  return static_cast<size_t>(
      std::count_if(cards->begin(), cards->end(), [today](const auto& c) { return c.second.due <= today; }));
}

bool ReviewSchedule::Mastered(int level, uint32_t entry, AnswerSource source) {
  Cards* cards = LevelCards(level);
  if (!cards) {
    // Remembered even without a card, so that Undo can still hand this step back to its caller.
    NoteMastering(level, entry);
    return false;
  }
  const auto old = cards->find(entry);
  std::optional<CardState> before;
  // Copied before insert_or_assign overwrites the card; Undo restores from this copy.
  if (old != cards->end()) before = old->second;
  // A first mastering starts a new card, whatever an earlier one said.
  const std::optional<double> fuzz = m_fuzz ? std::optional<double>(m_fuzz()) : std::nullopt;
  const FsrsAnswer a = m_fsrs.Answer(CardState{}, Rating::Good, Today(m_clock), fuzz);
  const std::string& key = *LevelKey(level);
  if (!m_store->Record({key, entry}, a.card,
                       Row(key, entry, LogKind::FirstMastered, static_cast<int32_t>(Rating::Good), a.elapsedDays,
                           a.scheduledDays, source))) {
    NoteMastering(level, entry);
    return false;
  }
  cards->insert_or_assign(entry, a.card);
  m_last = LastStep{level, entry, true, before, true};
  return true;
}

bool ReviewSchedule::Answer(int level, uint32_t entry, Rating rating, AnswerSource source) {
  Cards* cards = LevelCards(level);
  if (!cards) return false;
  const auto old = cards->find(entry);
  // An entry without a card is answered from a default one, as a first mastering is.
  const CardState before = old != cards->end() ? old->second : CardState{};
  const std::optional<double> fuzz = m_fuzz ? std::optional<double>(m_fuzz()) : std::nullopt;
  const FsrsAnswer a = m_fsrs.Answer(before, rating, Today(m_clock), fuzz);
  const std::string& key = *LevelKey(level);
  if (!m_store->Record({key, entry}, a.card,
                       Row(key, entry, LogKind::Review, static_cast<int32_t>(rating), a.elapsedDays, a.scheduledDays,
                           source))) {
    return false;
  }
  cards->insert_or_assign(entry, a.card);
  m_last = LastStep{level, entry, false, old != cards->end() ? std::optional<CardState>(before) : std::nullopt, true};
  return true;
}

bool ReviewSchedule::ResetLevel(int level) {
  // Dropped before the store is touched: a step from a level being reset must not be undone into
  // it.
  if (m_last && m_last->level == level) m_last.reset();
  const std::string* key = LevelKey(level);
  if (!m_store || !key) return false;
  if (!m_store->ResetLevel(*key, Row(*key, 0, LogKind::Reset, 0, 0, 0, AnswerSource::Reset))) return false;
  m_cards.erase(*key);
  return true;
}

bool ReviewSchedule::Unmastered(int level, uint32_t entry, AnswerSource source) {
  if (m_last && m_last->level == level && m_last->entry == entry) m_last.reset();
  // Without a store or a key there is no card to remove, which counts as success.
  if (!m_store) return true;
  const std::string* key = LevelKey(level);
  if (!key) return true;
  if (!m_store->RemoveCard({*key, entry}, Row(*key, entry, LogKind::Unmastered, 0, 0, 0, source))) return false;
  // Looks only at cards already loaded; a level not yet read will load from the store without this
  // one.
  if (const auto it = m_cards.find(*key); it != m_cards.end()) it->second.erase(entry);
  return true;
}

void ReviewSchedule::NoteMastering(int level, uint32_t entry) { m_last = LastStep{level, entry, true, std::nullopt, false}; }

std::optional<ReviewSchedule::LastStep> ReviewSchedule::Undo(AnswerSource source) {
  if (!m_last) return std::nullopt;
  const LastStep step = *m_last;
  // An unrecorded step changed no card, so it is only returned. For a recorded one, an existing
  // earlier card is restored and a card that the step created is removed.
  if (step.recorded) {
    Cards* cards = LevelCards(step.level);
    if (!cards) return std::nullopt;  // the store is gone: nothing can be taken back now
    const std::string& key = *LevelKey(step.level);
    const ReviewLogRow row = Row(key, step.entry, LogKind::Undone, 0, 0, 0, source);
    const bool done = step.before ? m_store->RestoreCard({key, step.entry}, *step.before, row)
                                  : m_store->RemoveCard({key, step.entry}, row);
    // m_last is kept on failure, so the same undo can be tried again.
    if (!done) return std::nullopt;
    if (step.before) {
      cards->insert_or_assign(step.entry, *step.before);
    } else {
      cards->erase(step.entry);
    }
  }
  // Only one step is held: a second Undo in a row returns nullopt.
  m_last.reset();
  return step;
}

std::optional<CardState> ReviewSchedule::Card(int level, uint32_t entry) {
  Cards* cards = LevelCards(level);
  if (!cards) return std::nullopt;
  const auto it = cards->find(entry);
  if (it == cards->end()) return std::nullopt;
  return it->second;
}

}  // namespace velmarind
