// Reviews of mastered entries: the schedule of each level's cards, the
// answers that grade them and the one step that can be taken back. Plain
// logic over the review store and an injected clock; the main dialog and
// the bubble cycle call it, the store keeps what it decides.
//
// Every mastering is logged (and gets its card) while a store is there,
// whether reviews are on or not; with reviews on, the due cards come back
// into the batches. Without a store (none could be had) nothing is logged
// and the program goes on without reviews.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "schedule/card.h"
#include "schedule/fsrs.h"

namespace velmarind {

class ReviewStore;
struct WordData;

// Days over which the cards made for flags set before reviews existed are
// spread: the first comes back tomorrow, the last in 14 days.
constexpr int32_t kBackfillDays = 14;

class ReviewSchedule {
 public:
  // fuzz: a number in [0, 1) for each answer (the session's own generator,
  // apart from the entry picker's); none gives the exact intervals.
  ReviewSchedule(const IClock& clock, std::function<double()> fuzz);
  ~ReviewSchedule();

  // The store the cards and the log go to; none: no reviews, nothing logged.
  void SetStore(std::unique_ptr<ReviewStore> store);
  bool HasStore() const { return m_store != nullptr; }
  ReviewStore* Store() const { return m_store.get(); }
  // The option "复习已掌握的单词" (Review=1).
  void SetOption(bool on) { m_option = on; }
  bool Option() const { return m_option; }
  // Reviews come back into the batches: the option is on and a store is there.
  bool Active() const { return m_option && m_store != nullptr; }

  // Each level's key in the store: its word file's name, by level index.
  void SetLevelKeys(std::vector<std::string> keys);
  const std::string* LevelKey(int level) const;

  // Gives every mastered entry of the selected level's list (words'
  // current level; any other level is left as it is) that has no card a
  // card, due on one of the next kBackfillDays days (spread evenly, in
  // entry order). False when the store refused them, or moved entries'
  // cards wait to be moved (nothing changed then).
  bool Backfill(const WordData& words, int level);
  // The level's entries due today or earlier, the most overdue first (then
  // by entry number), at most `max`. Empty while not Active().
  std::vector<uint32_t> DueEntries(int level, size_t max);
  // How many of the level's cards are due today or earlier.
  size_t DueCount(int level);

  // A first mastering (rated Good), and an answer to a review. False when
  // nothing was recorded: no store, no key for the level, or the disk
  // refused it (then the card in memory stays as it was).
  bool Mastered(int level, uint32_t entry, AnswerSource source);
  bool Answer(int level, uint32_t entry, Rating rating, AnswerSource source);
  // "重背掌握单词": every card of the level removed, the reset logged.
  bool ResetLevel(int level);
  // Entries that moved to other lists take their cards along (old key,
  // new key: word file names and entry numbers), in one transaction; see
  // ReviewStore::MoveCards. False when there is no store or it refused
  // them (nothing moved then); until a later call moves them, no card is
  // backfilled, so that a moved entry's flag never gets a fresh card in
  // place of its own.
  bool FollowMoves(const std::vector<std::pair<CardKey, CardKey>>& moves, size_t* moved = nullptr);
  // One entry taken back from the mastered list ("取消掌握"): its card
  // removed and the taking back logged. True without a store (nothing to
  // keep); false when the store refused it.
  bool Unmastered(int level, uint32_t entry, AnswerSource source);

  // The last mastering or answer of this run, which "撤销上次掌握" takes back.
  struct LastStep {
    int level = -1;
    uint32_t entry = 0;
    bool mastering = false;          // a first mastering (the flag was set by it)
    std::optional<CardState> before;  // the card before an answer
    bool recorded = false;            // the store has it
  };
  const std::optional<LastStep>& Last() const { return m_last; }
  // Notes a mastering that the store could not take (no store): undo still
  // clears its flag.
  void NoteMastering(int level, uint32_t entry);
  // Takes the last step back in the store (card removed or put back, and a
  // row that says so) and forgets it; returns it for the caller to put the
  // flag and the batch back. None when there is nothing to take back.
  std::optional<LastStep> Undo(AnswerSource source);

  // The card of an entry as the schedule has it (for tests and the drill).
  std::optional<CardState> Card(int level, uint32_t entry);

 private:
  using Cards = std::unordered_map<uint32_t, CardState>;
  Cards* LevelCards(int level);
  ReviewLogRow Row(const std::string& level, uint32_t entry, LogKind kind, int32_t rating, int32_t elapsed,
                   int32_t scheduled, AnswerSource source) const;

  const IClock& m_clock;
  std::function<double()> m_fuzz;
  Fsrs m_fsrs;
  std::unique_ptr<ReviewStore> m_store;
  bool m_option = false;
  std::vector<std::string> m_levelKeys;
  std::unordered_map<std::string, Cards> m_cards;  // loaded per level on first use
  std::optional<LastStep> m_last;
  bool m_movesPending = false;  // cards of moved entries could not be moved
};

}  // namespace velmarind
