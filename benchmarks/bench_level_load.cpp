// Loading a level: one plain read of its word file into a buffer that is
// already there (the floor), reading and decoding it, and the whole switch
// (LoadWordList as the program's level switch calls it, then the first
// batch of 30), also for a level with mastered entries, whose batch reads
// every entry.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "core/random.h"
#include "review/batch.h"
#include "words/progress.h"
#include "words/word_data.h"
#include "words/word_file.h"
#include "words/word_list.h"

namespace {

using namespace velmarind;
namespace fs = std::filesystem;

fs::path BenchDir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("velmarind-bench-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// A word file of n entries as real files: plain (.txt) and scrambled (.dat).
fs::path LevelFile(int64_t n, bool scrambled) {
  static std::map<std::pair<int64_t, bool>, fs::path> made;
  auto it = made.find({n, scrambled});
  if (it != made.end()) return it->second;
  Text text;
  text.reserve(static_cast<size_t>(n) * 40);
  static const char16_t* const kPos[] = {u"7", u"9", u"3", u"名词", u"", u"14"};
  for (int64_t i = 1; i <= n; ++i) {
    const std::string num = std::to_string(i);
    text.append(num.begin(), num.end());
    text += u"\t単語";
    text.append(num.begin(), num.end());
    text += u"\tたんご\tmeaning of entry ";
    text.append(num.begin(), num.end());
    text += u'\t';
    text += kPos[i % 6];
    text += u"\r\n";
  }
  std::string bytes("\xFF\xFE", 2);
  bytes.reserve(2 + text.size() * 2);
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  if (scrambled) bytes = ScrambleWordBytes(bytes);
  const fs::path p = BenchDir() / ("level" + std::to_string(n) + (scrambled ? ".dat" : ".txt"));
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  made[{n, scrambled}] = p;
  return p;
}

long ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * ::sysconf(_SC_PAGESIZE);
}

// Drops the loaded level and hands the freed memory back to the system, so
// that every iteration starts cold, as a level switch in the program does
// (without this the allocator hands out the same warm pages again and the
// floor looks several times cheaper than a real first read).
void ClearLevel(WordData& words, Batch& batch) {
  batch = Batch{};
  words.g_listWords.clear();
  words.g_listWords.shrink_to_fit();
  ::malloc_trim(0);
}

// The floor: one read() of the whole file into a buffer allocated and touched
// before the loop. Nothing a reader does can be cheaper than this.
void BM_ReadFloor(benchmark::State& state) {
  const fs::path p = LevelFile(state.range(0), state.range(1) != 0);
  const size_t size = static_cast<size_t>(fs::file_size(p));
  std::string buffer(size + 1, '\0');
  for (auto _ : state) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      state.SkipWithError("cannot open the level file");
      break;
    }
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    ::close(fd);
    if (n != static_cast<ssize_t>(size)) {
      state.SkipWithError("short read");
      break;
    }
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}

void BM_ReadAndDecode(benchmark::State& state) {
  WordData words;
  Batch batch;
  const fs::path p = LevelFile(state.range(0), state.range(1) != 0);
  for (auto _ : state) {
    state.PauseTiming();
    ClearLevel(words, batch);
    state.ResumeTiming();
    WordText text;
    if (ReadWordText(p, text) != WordFileRead::kOk) {
      state.SkipWithError("cannot read the level file");
      break;
    }
    benchmark::DoNotOptimize(text.units());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LoadLevel(benchmark::State& state) {
  WordData words;
  Batch batch;
  const fs::path p = LevelFile(state.range(0), state.range(1) != 0);
  words.g_nCurLevel = 0;
  SeedRandom(1);
  for (auto _ : state) {
    state.PauseTiming();
    ClearLevel(words, batch);
    state.ResumeTiming();
    LoadWordList(words, p);
    benchmark::DoNotOptimize(RebuildBatch(words, batch, 30));
  }
  if (words.g_listWords.size() != static_cast<size_t>(state.range(0))) state.SkipWithError("wrong entry count");
  state.SetItemsProcessed(state.iterations() * state.range(0));
  ClearLevel(words, batch);
}

// A level with mastered entries (every tenth): its first batch reads every
// entry's number, so the switch makes every entry.
void BM_LoadMarkedLevel(benchmark::State& state) {
  WordData words;
  Batch batch;
  const fs::path p = LevelFile(state.range(0), state.range(1) != 0);
  words.g_nCurLevel = 0;
  words.g_nFlagCount[0] = static_cast<int32_t>(state.range(0));
  words.g_pFlags[0].emplace(static_cast<size_t>(state.range(0)) + 1, 0);
  for (size_t n = 10; n < words.g_pFlags[0]->size(); n += 10) (*words.g_pFlags[0])[n] = 1;
  SeedRandom(1);
  int mastered = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ClearLevel(words, batch);
    state.ResumeTiming();
    LoadWordList(words, p);
    mastered = RebuildBatch(words, batch, 30);
    benchmark::DoNotOptimize(mastered);
  }
  if (mastered != static_cast<int>(state.range(0) / 10)) state.SkipWithError("wrong mastered count");
  state.SetItemsProcessed(state.iterations() * state.range(0));
  ClearLevel(words, batch);
  DropProgress(words, 0);
}

// The parts of a level switch on their own.
void BM_SplitOnly(benchmark::State& state) {
  WordData words;
  Batch batch;
  const fs::path p = LevelFile(state.range(0), false);
  Text text;
  ReadWordFile(p, text);
  for (auto _ : state) {
    state.PauseTiming();
    ClearLevel(words, batch);
    state.ResumeTiming();
    SplitWordText(words.g_listWords, text);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  ClearLevel(words, batch);
}

void BM_RebuildOnly(benchmark::State& state) {
  WordData words;
  Batch batch;
  const fs::path p = LevelFile(state.range(0), false);
  ClearLevel(words, batch);
  Text text;
  ReadWordFile(p, text);
  SplitWordText(words.g_listWords, text);
  words.g_nCurLevel = 0;
  SeedRandom(1);
  for (auto _ : state) benchmark::DoNotOptimize(RebuildBatch(words, batch, static_cast<uint32_t>(state.range(1))));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  ClearLevel(words, batch);
}

// Resident memory that a loaded level keeps (the word list and its batch),
// after the switch and once every entry has been read (bytes_per_entry_read_in_full).
void BM_LevelResidentMemory(benchmark::State& state) {
  WordData words;
  Batch batch;
  const fs::path p = LevelFile(state.range(0), false);
  words.g_nCurLevel = 0;
  double perEntry = 0;
  double perEntryWhole = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ClearLevel(words, batch);
    const long before = ResidentBytes();
    state.ResumeTiming();
    LoadWordList(words, p);
    RebuildBatch(words, batch, 30);
    state.PauseTiming();
    ::malloc_trim(0);
    perEntry = static_cast<double>(ResidentBytes() - before) / static_cast<double>(state.range(0));
    int64_t numbers = 0;
    for (const WordEntry& e : words.g_listWords) numbers += e.nNumber;
    benchmark::DoNotOptimize(numbers);
    ::malloc_trim(0);
    perEntryWhole = static_cast<double>(ResidentBytes() - before) / static_cast<double>(state.range(0));
    state.ResumeTiming();
  }
  state.counters["bytes_per_entry"] = perEntry;
  state.counters["bytes_per_entry_read_in_full"] = perEntryWhole;
  state.counters["sizeof_WordEntry"] = static_cast<double>(sizeof(WordEntry));
  ClearLevel(words, batch);
}

BENCHMARK(BM_ReadFloor)->ArgsProduct({{10'000, 200'000, 1'000'000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndDecode)->ArgsProduct({{10'000, 200'000, 1'000'000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLevel)->ArgsProduct({{10'000, 200'000, 1'000'000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMarkedLevel)->ArgsProduct({{200'000, 1'000'000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitOnly)->Arg(10'000)->Arg(200'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildOnly)->ArgsProduct({{200'000, 1'000'000}, {30, 1000, 100'000}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelResidentMemory)->Arg(10'000)->Arg(200'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(BenchDir(), ec);
  return 0;
}
