// Requests to the running copy while processes of the same user connect and
// say nothing, 1,000 of them in a burst: the time the window's thread spends
// answering (every AnswerRequest call the burst and one real request cause),
// and the longest single call. Counters: calls, longest_call_us,
// request_answered (1 when the real request got "ok").
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/instance_lock.h"

namespace {

using namespace velmarind;
namespace fs = std::filesystem;

int Connect(const fs::path& path) {
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(s);
    return -1;
  }
  return s;
}

void BM_SilentPeersAndARequest(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("velmarind-bench-lock-" + std::to_string(::getpid()));
  fs::create_directories(dir / "run" / std::to_string(::geteuid()));
  ::chmod((dir / "run" / std::to_string(::geteuid())).c_str(), 0700);
  const LockPlaces places{dir / "run", dir / "tmp-none", {}};
  InstanceLock lock(places);
  if (!lock.Acquire("Velmarind1")) {
    state.SkipWithError("no lock");
    return;
  }
  const fs::path socket = lock.Folders().front() / "Velmarind1.socket";
  double longest = 0;
  int calls = 0;
  int answered = 0;
  for (auto _ : state) {
    std::atomic<bool> done{false};
    std::vector<int> silent;
    std::thread peers([&] {
      for (int i = 0; i < 1000;) {
        const int fd = Connect(socket);
        if (fd < 0) {
          std::this_thread::yield();  // the queue is full until the copy takes them
          continue;
        }
        silent.push_back(fd);
        ++i;
      }
      if (InstanceLock::SendRequest("Velmarind1", "show", 5000, places) == InstanceLock::RequestOutcome::Done)
        ++answered;
      done = true;
    });
    while (!done) {
      pollfd p{lock.RequestFd(), POLLIN, 0};
      if (::poll(&p, 1, 10) != 1) continue;
      const auto t0 = std::chrono::steady_clock::now();
      lock.AnswerRequest([](std::string_view r) { return r == "show"; });
      const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
      longest = std::max(longest, us);
      ++calls;
    }
    peers.join();
    for (const int fd : silent) ::close(fd);
  }
  state.counters["calls"] = benchmark::Counter(calls, benchmark::Counter::kAvgIterations);
  state.counters["longest_call_us"] = longest;
  state.counters["request_answered"] = benchmark::Counter(answered, benchmark::Counter::kAvgIterations);
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_SilentPeersAndARequest)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
