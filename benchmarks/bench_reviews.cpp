// Reviews: a batch built for a level of 20,000 cards of which 2,000 are
// due (the cards already read, as after the first batch of a run; and read
// from the store first, as the first batch of a run does), and a click that
// masters an entry of a level of 200,000 (the flag in the progress file,
// the card and the log row in the store, each on the disk before the click
// returns): mean and worst.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/random.h"
#include "review/batch.h"
#include "review/bubble_cycle.h"
#include "review/review_schedule.h"
#include "schedule/review_store.h"
#include "words/progress.h"
#include "words/word_data.h"

namespace {

using namespace velmarind;
namespace fs = std::filesystem;

constexpr LearningDay kToday = 20458;
const std::string kLevel = "Big.txt";

class NoonClock final : public IClock {
 public:
  int64_t NowSeconds() const override { return int64_t{kToday} * 86400 + 43200; }
  int32_t UtcOffsetSeconds(int64_t) const override { return 0; }
};

class SilentHost final : public IBubbleHost {
 public:
  bool TwoParts() const override { return false; }
  PartBoxes Part1() const override { return {true, false, false, false}; }
  PartBoxes Part2() const override { return {}; }
  void ArmTimer1(uint32_t) override {}
  void StopTimer1() override {}
  void ShowBalloonTip(TextView, uint32_t) override {}
  void SetTooltip(TextView) override {}
  void ShowMasteredStatus(int) override {}
};

// A program folder on the disk (the temporary folder here is on the disk,
// not in memory, so every sync is a real one).
fs::path FreshFolder(const char* name) {
  const fs::path dir = fs::temp_directory_path() / ("velmarind-bench-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(dir);
  fs::create_directories(dir / "dat");
  return dir;
}

// A level of n entries; entries 1..mastered mastered, each with a card,
// `due` of them due today or earlier, the others later.
void MakeLevel(WordData& words, const fs::path& folder, int32_t n, int32_t mastered, int32_t due) {
  words.g_nLevelCount = 1;
  words.g_nCurLevel = 0;
  words.g_listWords.reserve(static_cast<size_t>(n));
  for (int32_t i = 1; i <= n; ++i) words.g_listWords.emplace_back().nNumber = i;
  words.g_pFlags[0].emplace(static_cast<size_t>(n) + 1, 0);
  words.g_nFlagCount[0] = n;
  std::vector<std::pair<CardKey, CardState>> cards;
  std::vector<ReviewLogRow> rows;
  for (int32_t i = 1; i <= mastered; ++i) {
    (*words.g_pFlags[0])[static_cast<size_t>(i)] = 1;
    CardState card;
    card.phase = CardPhase::Review;
    card.stability = 5;
    card.difficulty = 5;
    card.lastReview = kToday - 10;
    // Every tenth due, spread over the last days; the rest in the future.
    card.due = i % (mastered / due) == 0 ? kToday - i % 7 : kToday + 1 + i % 30;
    card.reps = 1;
    cards.push_back({{kLevel, static_cast<uint32_t>(i)}, card});
    ReviewLogRow row;
    row.time = int64_t{kToday - 10} * 86400;
    row.day = kToday - 10;
    row.level = kLevel;
    row.entry = static_cast<uint32_t>(i);
    row.rating = 3;
    rows.push_back(row);
  }
  OpenResult r = ReviewStore::Open(folder / kReviewStoreFile, 0);
  if (!r.store || !r.store->RecordMany(cards, rows)) std::abort();
  (void)SaveProgressFile(words, ProgressFilePath(0, folder), 0);
}

struct BatchFixture {
  fs::path folder = FreshFolder("batch");
  NoonClock clock;
  WordData words;
  BatchFixture() { MakeLevel(words, folder, 20000, 20000, 2000); }
  std::unique_ptr<ReviewSchedule> Schedule() const {
    auto schedule = std::make_unique<ReviewSchedule>(clock, nullptr);
    schedule->SetStore(ReviewStore::Open(folder / kReviewStoreFile, 0).store);
    schedule->SetLevelKeys({kLevel});
    schedule->SetOption(true);
    return schedule;
  }
};

BatchFixture& Batches() {
  static BatchFixture fixture;
  return fixture;
}

// The cards read already: the due entries found and sorted, the flags
// checked for cards, the batch made.
void BM_BatchWithReviews(benchmark::State& state) {
  BatchFixture& f = Batches();
  const std::unique_ptr<ReviewSchedule> schedule = f.Schedule();
  Batch batch;
  SeedRandom(1);
  BuildBatch(f.words, batch, static_cast<uint32_t>(state.range(0)), schedule.get());
  for (auto _ : state) benchmark::DoNotOptimize(BuildBatch(f.words, batch, static_cast<uint32_t>(state.range(0)), schedule.get()));
  state.counters["reviews"] = static_cast<double>(batch.g_reviews.size());
}
BENCHMARK(BM_BatchWithReviews)->Arg(30)->Arg(2000)->Unit(benchmark::kMillisecond);

// The first batch of a run: the level's 20,000 cards read from the store too.
void BM_FirstBatchWithReviews(benchmark::State& state) {
  BatchFixture& f = Batches();
  Batch batch;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<ReviewSchedule> schedule = f.Schedule();
    state.ResumeTiming();
    benchmark::DoNotOptimize(BuildBatch(f.words, batch, 30, schedule.get()));
    state.PauseTiming();
    schedule.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstBatchWithReviews)->Unit(benchmark::kMillisecond);

// A click on a bubble that masters an entry of a level of 200,000 (100,000
// mastered already, with their cards and log rows): the flag saved, the
// card and the log row committed. Counter worst_ms: the slowest click.
void BM_ClickToDurableMastering(benchmark::State& state) {
  const fs::path folder = FreshFolder("click");
  NoonClock clock;
  WordData words;
  MakeLevel(words, folder, 200000, 100000, 10000);
  ReviewSchedule schedule(clock, [] { return 0.5; });
  schedule.SetStore(ReviewStore::Open(folder / kReviewStoreFile, 0).store);
  schedule.SetLevelKeys({kLevel});
  schedule.SetOption(true);
  (void)schedule.DueCount(0);  // the level's cards read, as the first batch does
  Batch batch;
  SilentHost host;
  BubbleCycle cycle(host, words, batch, folder);
  cycle.SetReviews(&schedule);
  int32_t next = 100001;
  double worst = 0;
  for (auto _ : state) {
    state.PauseTiming();
    words.g_curEntry = words.g_listWords[static_cast<size_t>(next - 1)];
    words.g_nCurEntryLevel = 0;
    ++next;
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    cycle.OnMarkMastered();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    worst = std::max(worst, ms);
  }
  if (!IsMastered(words, 0, next - 1) || !schedule.Card(0, static_cast<uint32_t>(next - 1))) {
    state.SkipWithError("the click was not recorded");
  }
  state.counters["worst_ms"] = worst;
  fs::remove_all(folder);
}
BENCHMARK(BM_ClickToDurableMastering)->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace

BENCHMARK_MAIN();
