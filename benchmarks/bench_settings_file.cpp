// A 50 MB settings file (a long comment and many keys, as a file grown by
// hand or by another tool can be): the start's reads, and the exit's
// writes. Counters: peak resident memory of the process in MB after the
// run (ru_maxrss; the file itself is 50 MB), and whole-file reads from disk
// per iteration. Files written per iteration: 1.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/profile.h"
#include "core/codec.h"
#include "core/files.h"

namespace {

using namespace velmarind;

const std::filesystem::path& LargeFile() {
  static const std::filesystem::path file = [] {
    const std::filesystem::path p =
        std::filesystem::temp_directory_path() / ("velmarind-bench-" + std::to_string(::getpid()) + ".ini");
    std::ofstream out(p, std::ios::binary);
    out << "[Setting]\nTime1=5\nTime2=5\nMaxWord=30\nFlag1=15\nFlag2=28\nCurWord=1\n";
    out << ";" << std::string(25u << 20, 'x') << "\n[Word]\nCount=256\n";
    for (int n = 1; n <= 256; ++n) out << "WA" << n << "=level " << n << "\nWB" << n << "=w" << n << ".txt\n";
    out << "[Notes]\n";
    const std::string line = "note=some text a user or a tool left here, kept as it is\n";
    for (size_t written = 0; written < (25u << 20); written += line.size()) out << line;
    return p;
  }();
  return file;
}

void Start(const CProfile& p) {
  for (const char16_t* key : {u"Time1", u"Time2", u"MaxWord", u"Flag1", u"Flag2", u"CurWord", u"AutoRun"})
    benchmark::DoNotOptimize(p.GetInt(u"Setting", key, 0));
  const int count = p.GetInt(u"Word", u"Count", 0);
  for (int n = 1; n <= count; ++n) {
    const Text num = FromUtf8(std::to_string(n));
    benchmark::DoNotOptimize(p.GetString(u"Word", u"WA" + num, u""));
    benchmark::DoNotOptimize(p.GetString(u"Word", u"WB" + num, u""));
  }
}

// As the main dialog's exit does: one batch.
void Exit(const CProfile& p) {
  p.BeginBatch();
  bool ok = true;
  for (const char16_t* key : {u"Flag1", u"Flag2", u"CurWord", u"Time1", u"Time2", u"MaxWord"})
    ok = p.WriteInt(u"Setting", key, 7) && ok;
  // A benchmark of writes that fail measures nothing.
  if (!p.EndBatch() || !ok) std::abort();
}

void BM_LargeSettingsStartAndExit(benchmark::State& state) {
  const std::filesystem::path& file = LargeFile();
  uint64_t reads = 0;
  for (auto _ : state) {
    CProfile p(file);
    Start(p);
    Exit(p);
    reads += static_cast<uint64_t>(p.DiskReads());
  }
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(file)) / (1 << 20);
  state.counters["disk_reads"] = benchmark::Counter(static_cast<double>(reads), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LargeSettingsStartAndExit)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove(LargeFile(), ec);
  return 0;
}
