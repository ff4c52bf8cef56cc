// The moves of entries at a start, with the shipped table of moves
// (build/program/dat/Velmarind.moves, over 3,000 rows) in a folder of nine
// levels: the start that carries every move (progress on the three English
// levels the moves leave, each old place mastered), and every later start,
// which finds them all counted. Files written per iteration: the progress
// files the flags go to and the count (first), none (later).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/entry_moves.h"
#include "core/files.h"

namespace {

using namespace velmarind;
namespace fs = std::filesystem;

#ifndef VELMARIND_BUILD_DIR
#define VELMARIND_BUILD_DIR "."
#endif

std::string ProgressAllMastered(int32_t count) {
  std::string bytes(4 * (static_cast<size_t>(count) + 1), '\0');
  for (size_t slot = 0; slot <= static_cast<size_t>(count); ++slot) {
    const uint32_t v = slot == 0 ? static_cast<uint32_t>(count) : 1u;
    for (size_t i = 0; i < 4; ++i) bytes[4 * slot + i] = static_cast<char>((v >> (8 * i)) & 0xff);
  }
  return bytes;
}

struct Folder {
  Folder() {
    folder.root = fs::temp_directory_path() / ("velmarind-bench-moves-" + std::to_string(::getpid()));
    fs::create_directories(folder.Dat());
    const auto table = ReadWholeFile(fs::path(VELMARIND_BUILD_DIR) / "program/dat/Velmarind.moves");
    ok = table && WriteFileAtomically(EntryMovesPath(folder), *table) &&
         WriteFileAtomically(folder.DatFile("Velmarind.ini"),
                             "[Word]\nCount=9\nWB1=JapaneseN5.txt\nWB2=EnglishCET4.dat\nWB3=French.txt\nWB4=German.txt\n"
                             "WB5=Korean.txt\nWB6=JapaneseN4.txt\nWB7=EnglishCET6.txt\nWB8=EnglishAdvanced.txt\n"
                             "WB9=EnglishGRE.txt\nWA1=a\nWA2=b\nWA3=c\nWA4=d\nWA5=e\nWA6=f\nWA7=g\nWA8=h\nWA9=i\n");
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(folder.root, ec);
  }
  void Reset() const {
    std::error_code ec;
    for (int n = 1; n <= 9; ++n) fs::remove(folder.DatFile("WordK" + std::to_string(n) + ".dat"), ec);
    fs::remove(CarriedMovesPath(folder), ec);
    for (int n : {2, 7, 8}) (void)WriteFileAtomically(folder.DatFile("WordK" + std::to_string(n) + ".dat"), ProgressAllMastered(6000));
  }
  ProgramFolder folder;
  bool ok = false;
};

void BM_FirstStartCarriesEveryMove(benchmark::State& state) {
  const Folder f;
  if (!f.ok) state.SkipWithError("no built table of moves");
  size_t carried = 0;
  for (auto _ : state) {
    state.PauseTiming();
    f.Reset();
    state.ResumeTiming();
    CarriedMoves moves;
    benchmark::DoNotOptimize(CarryMovedProgress(f.folder, &moves));
    carried = moves.entries.size();
  }
  state.counters["moves carried"] = static_cast<double>(carried);
}
BENCHMARK(BM_FirstStartCarriesEveryMove)->Unit(benchmark::kMillisecond);

void BM_LaterStartFindsThemCounted(benchmark::State& state) {
  const Folder f;
  if (!f.ok) state.SkipWithError("no built table of moves");
  f.Reset();
  (void)CarryMovedProgress(f.folder);
  for (auto _ : state) {
    CarriedMoves moves;
    benchmark::DoNotOptimize(CarryMovedProgress(f.folder, &moves));
    if (!moves.Empty()) state.SkipWithError("carried again");
  }
}
BENCHMARK(BM_LaterStartFindsThemCounted)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
