// Writes a learner's history into a program folder: over the given number
// of days up to today, a few new entries of one level mastered each day and
// every review that fell due answered (mostly remembered), scheduled by the
// program's own FSRS; the cards and the log go into the folder's review
// store, the mastered flags into the level's progress file. Deterministic
// for its arguments. For the statistics window's screenshot and for
// benchmarks over a long history.
//   make_history <program folder> <level number, 1-based> <days> <new per day> [seed]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/level_setup.h"
#include "app/profile.h"
#include "core/codec.h"
#include "platform/program_folder.h"
#include "schedule/fsrs.h"
#include "schedule/review_store.h"
#include "words/progress.h"
#include "words/word_data.h"
#include "words/word_list.h"

using namespace velmarind;

namespace {

// One draw in [0, 1) of a 64-bit linear congruential generator.
double Draw(uint64_t& state) {
  state = state * 6364136223846793005ULL + 1442695040888963407ULL;
  return static_cast<double>(state >> 11) / 9007199254740992.0;
}

ReviewLogRow Row(LearningDay day, const std::string& level, uint32_t entry, LogKind kind, Rating rating,
                 const FsrsAnswer& answer, int32_t minute) {
  ReviewLogRow row;
  row.day = day;
  row.time = int64_t{day} * 86400 + 10 * 3600 + minute * 60;  // mornings of that day
  row.level = level;
  row.entry = entry;
  row.kind = kind;
  row.rating = static_cast<int32_t>(rating);
  row.elapsedDays = answer.elapsedDays;
  row.scheduledDays = answer.scheduledDays;
  row.source = AnswerSource::Bubble;
  return row;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s <program folder> <level number> <days> <new per day> [seed]\n", argv[0]);
    return 2;
  }
  ProgramFolder folder;
  folder.root = argv[1];
  const int level = std::atoi(argv[2]) - 1;
  const int days = std::atoi(argv[3]);
  const int newPerDay = std::atoi(argv[4]);
  uint64_t state = argc > 5 ? std::strtoull(argv[5], nullptr, 10) : 2027;
  const CProfile settings(folder.DatFile("Velmarind.ini"));
  const std::vector<ListedLevel> levels = ListedLevels(settings);
  if (level < 0 || level >= static_cast<int>(levels.size()) || days < 1 || newPerDay < 0) {
    std::fprintf(stderr, "no such level, or no days\n");
    return 2;
  }
  const std::string key = ToUtf8(levels[static_cast<size_t>(level)].file);
  WordData words;
  words.g_nLevelCount = static_cast<int>(levels.size());
  words.g_nCurLevel = level;
  if (LoadWordList(words, folder.DatFile(key)) != WordFileRead::kOk) {
    std::fprintf(stderr, "cannot read %s\n", key.c_str());
    return 1;
  }
  OpenResult opened = ReviewStore::Open(folder.root / kReviewStoreFile, 0);
  if (!opened.store) {
    std::fprintf(stderr, "no review store: %s\n", opened.reason.c_str());
    return 1;
  }

  const SystemClock clock;
  const LearningDay today = Today(clock);
  const Fsrs fsrs;
  std::unordered_map<uint32_t, CardState> cards;
  size_t next = 0;  // the next entry of the list to master
  size_t rows = 0;
  for (LearningDay day = today - days + 1; day <= today; ++day) {
    std::vector<std::pair<CardKey, CardState>> changed;
    std::vector<ReviewLogRow> logged;
    int32_t minute = 0;
    for (auto& [entry, card] : cards) {
      if (card.due > day) continue;
      const Rating rating = Draw(state) < 0.85 ? Rating::Good : Rating::Again;
      const FsrsAnswer answer = fsrs.Answer(card, rating, day, Draw(state));
      card = answer.card;
      changed.push_back({{key, entry}, card});
      logged.push_back(Row(day, key, entry, LogKind::Review, rating, answer, minute++ % 600));
    }
    // Some days go by without new words.
    const int fresh = Draw(state) < 0.15 ? 0 : newPerDay;
    for (int i = 0; i < fresh && next < words.g_listWords.size(); ++i, ++next) {
      const uint32_t entry = static_cast<uint32_t>(words.g_listWords[next].nNumber);
      const FsrsAnswer answer = fsrs.Answer(CardState{}, Rating::Good, day, Draw(state));
      cards[entry] = answer.card;
      changed.push_back({{key, entry}, answer.card});
      logged.push_back(Row(day, key, entry, LogKind::FirstMastered, Rating::Good, answer, minute++ % 600));
      (void)SetMastered(words, level, static_cast<int32_t>(entry), words.g_listWords.size());
    }
    if (!opened.store->RecordMany(changed, logged)) {
      std::fprintf(stderr, "the review store refused day %d\n", day);
      return 1;
    }
    rows += logged.size();
  }
  if (!SaveProgressFile(words, ProgressFilePath(level, folder.root), level)) {
    std::fprintf(stderr, "cannot save the progress of level %d\n", level + 1);
    return 1;
  }
  std::printf("%s: %zu cards, %zu log rows over %d days\n", key.c_str(), cards.size(), rows, days);
  return 0;
}
