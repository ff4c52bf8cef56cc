// The review store on a real database file in the temp folder: a review
// made durable (card and log row in one committed transaction, synced) in
// a store of 200,000 cards, mean and worst; a level of 20,000 cards read,
// and its most overdue cards;
// what a statistics window reads from a store of 20,000 cards and 100,000
// log rows; and opening that store (the check of the file included).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "schedule/review_store.h"

namespace {

using namespace velmarind;
namespace fs = std::filesystem;

constexpr int64_t kNow = 1'799'000'000;
constexpr LearningDay kToday = 20'822;

fs::path BenchDir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("velmarind-bench-store-" + std::to_string(::getpid()));
    fs::create_directories(d);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(fs::temp_directory_path() / ("velmarind-bench-store-" + std::to_string(::getpid())), ec);
    });
    return d;
  }();
  return dir;
}

std::string LevelName(uint32_t level) { return "Level" + std::to_string(level) + ".txt"; }

CardState CardDue(LearningDay due, uint32_t seed) {
  CardState c;
  c.stability = 1.0 + seed % 97;
  c.difficulty = 1.0 + (seed % 9);
  c.phase = CardPhase::Review;
  c.due = due;
  c.lastReview = due - static_cast<int32_t>(seed % 30) - 1;
  c.scheduledDays = due - c.lastReview;
  c.reps = static_cast<int32_t>(seed % 12) + 1;
  c.lapses = static_cast<int32_t>(seed % 3);
  return c;
}

ReviewLogRow RowFor(const std::string& level, uint32_t entry, LearningDay day) {
  ReviewLogRow r;
  r.time = int64_t{day} * 86'400 + 10 * 3'600;
  r.day = day;
  r.level = level;
  r.entry = entry;
  r.kind = LogKind::Review;
  r.rating = static_cast<int32_t>(Rating::Good);
  r.elapsedDays = 3;
  r.scheduledDays = 8;
  r.source = AnswerSource::Bubble;
  return r;
}

// A store of `cards` cards over levels of 20,000 and `logRows` rows over
// the last year, made once per size.
std::unique_ptr<ReviewStore> FilledStore(uint32_t cards, uint32_t logRows) {
  const fs::path file = BenchDir() / ("store-" + std::to_string(cards) + "-" + std::to_string(logRows) + ".sqlite");
  static std::map<fs::path, bool> made;
  if (!made[file]) {
    OpenResult r = ReviewStore::Open(file, kNow);
    if (!r.store) std::abort();
    std::mt19937 random(7);
    std::vector<std::pair<CardKey, CardState>> batch;
    std::vector<ReviewLogRow> rows;
    for (uint32_t i = 0; i < std::max(cards, logRows); ++i) {
      const std::string level = LevelName(i / 20'000 % std::max(1u, cards / 20'000));
      const uint32_t entry = i % 20'000 + 1;
      if (i < cards) {
        batch.push_back({{level, entry}, CardDue(kToday - 30 + static_cast<int32_t>(random() % 400), i)});
      }
      // The log is written day by day, as a learner does.
      if (i < logRows) {
        rows.push_back(RowFor(level, entry, kToday - 364 + static_cast<int32_t>(uint64_t{i} * 365 / logRows)));
      }
      if (batch.size() == 10'000 || rows.size() == 10'000 || i + 1 == std::max(cards, logRows)) {
        if (!r.store->RecordMany(batch, rows)) std::abort();
        batch.clear();
        rows.clear();
      }
    }
    made[file] = true;
    return std::move(r.store);
  }
  OpenResult r = ReviewStore::Open(file, kNow);
  if (!r.store) std::abort();
  return std::move(r.store);
}

// One answer made durable: the card replaced and a log row added.
void BM_RecordAt200000Cards(benchmark::State& state) {
  auto store = FilledStore(200'000, 200'000);
  std::mt19937 random(11);
  double worst = 0;
  uint32_t n = 0;
  for (auto _ : state) {
    const uint32_t i = static_cast<uint32_t>(random() % 200'000);
    const std::string level = LevelName(i / 20'000);
    const uint32_t entry = i % 20'000 + 1;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = store->Record({level, entry}, CardDue(kToday + 8, ++n), RowFor(level, entry, kToday));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!ok) state.SkipWithError("Record failed");
    worst = std::max(worst, ms);
  }
  state.counters["worst_ms"] = worst;
}
// Enough answers that the log is folded into the file (every 1,000 pages
// of it) within the run: the worst includes that.
BENCHMARK(BM_RecordAt200000Cards)->Unit(benchmark::kMillisecond)->Iterations(2000);

// The start after an update that moved 3,400 mastered entries (the size of
// the table of moves), each with a card: one transaction moves them all.
// Each iteration moves them there or back, so every call moves as many.
void BM_MoveCardsOf3400Entries(benchmark::State& state) {
  auto store = FilledStore(20'000, 1);  // a store of its own: these keys change
  std::vector<std::pair<CardKey, CardKey>> there, back;
  for (uint32_t e = 1; e <= 3'400; ++e) {
    there.push_back({{LevelName(0), e}, {"Moved.txt", e + 7}});
    back.push_back({there.back().second, there.back().first});
  }
  bool forth = true;
  for (auto _ : state) {
    size_t moved = 0;
    if (!store->MoveCards(forth ? there : back, RowFor("", 0, kToday), &moved) || moved != 3'400) {
      state.SkipWithError("the cards did not move");
    }
    forth = !forth;
  }
}
BENCHMARK(BM_MoveCardsOf3400Entries)->Unit(benchmark::kMillisecond)->Iterations(20);

// Runs read(store) on a store of that size; read gives false on a failure.
template <class Read>
void Reading(benchmark::State& state, uint32_t cards, uint32_t logRows, Read read) {
  auto store = FilledStore(cards, logRows);
  for (auto _ : state) {
    if (!read(*store)) state.SkipWithError("the read failed");
  }
}

void BM_LoadCardsOf20000(benchmark::State& state) {
  std::vector<std::pair<uint32_t, CardState>> cards;
  Reading(state, 200'000, 200'000, [&](const ReviewStore& store) {
    benchmark::DoNotOptimize(cards.data());
    return store.LoadCards(LevelName(3), cards) && cards.size() == 20'000;
  });
}
BENCHMARK(BM_LoadCardsOf20000)->Unit(benchmark::kMillisecond);

// A batch's reviews: the most overdue 30 of a level of 20,000 cards of
// which about 1,550 are due, and their count.
void BM_DueCardsOfALevel(benchmark::State& state) {
  std::vector<std::pair<uint32_t, CardState>> cards;
  Reading(state, 200'000, 200'000, [&](const ReviewStore& store) {
    benchmark::DoNotOptimize(cards.data());
    return store.DueCards(LevelName(3), kToday, 30, cards) && cards.size() == 30 &&
           store.CountDue(LevelName(3), kToday) > 1'000;
  });
}
BENCHMARK(BM_DueCardsOfALevel)->Unit(benchmark::kMillisecond);

// What a statistics window reads: the last 30 days and the whole year of
// the log, the whole log, the next 14 days' due counts, every card.
void BM_StatisticsLogLast30Days(benchmark::State& state) {
  std::vector<ReviewLogRow> rows;
  Reading(state, 20'000, 100'000, [&](const ReviewStore& store) {
    benchmark::DoNotOptimize(rows.data());
    return store.LogBetween(kToday - 29, kToday, rows) && !rows.empty();
  });
  state.counters["rows"] = static_cast<double>(rows.size());
}
BENCHMARK(BM_StatisticsLogLast30Days)->Unit(benchmark::kMillisecond);

void BM_StatisticsLogWholeYear(benchmark::State& state) {
  std::vector<ReviewLogRow> rows;
  Reading(state, 20'000, 100'000, [&](const ReviewStore& store) {
    benchmark::DoNotOptimize(rows.data());
    return store.LogBetween(kToday - 365, kToday, rows) && rows.size() == 100'000;
  });
}
BENCHMARK(BM_StatisticsLogWholeYear)->Unit(benchmark::kMillisecond);

void BM_StatisticsWholeLog(benchmark::State& state) {
  std::vector<ReviewLogRow> rows;
  Reading(state, 20'000, 100'000, [&](const ReviewStore& store) {
    benchmark::DoNotOptimize(rows.data());
    return store.WholeLog(rows) && rows.size() == 100'000;
  });
}
BENCHMARK(BM_StatisticsWholeLog)->Unit(benchmark::kMillisecond);

void BM_StatisticsDueCounts14Days(benchmark::State& state) {
  std::vector<int32_t> perDay;
  Reading(state, 20'000, 100'000, [&](const ReviewStore& store) {
    benchmark::DoNotOptimize(perDay.data());
    return store.DueCounts(kToday, kToday + 13, perDay);
  });
}
BENCHMARK(BM_StatisticsDueCounts14Days)->Unit(benchmark::kMillisecond);

void BM_StatisticsAllCards(benchmark::State& state) {
  std::vector<std::pair<CardKey, CardState>> cards;
  Reading(state, 20'000, 100'000, [&](const ReviewStore& store) {
    benchmark::DoNotOptimize(cards.data());
    return store.AllCards(cards) && cards.size() == 20'000;
  });
}
BENCHMARK(BM_StatisticsAllCards)->Unit(benchmark::kMillisecond);

// Opening the store of a program start: the file's check, the journal.
void BM_OpenStoreOf100000Rows(benchmark::State& state) {
  FilledStore(20'000, 100'000).reset();
  const fs::path file = BenchDir() / "store-20000-100000.sqlite";
  for (auto _ : state) {
    OpenResult r = ReviewStore::Open(file, kNow);
    if (!r.store) state.SkipWithError("Open failed");
    benchmark::DoNotOptimize(r.store.get());
  }
}
BENCHMARK(BM_OpenStoreOf100000Rows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
