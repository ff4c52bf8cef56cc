#include "platform/signal_pipe.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace velmarind {
namespace {

int g_readFd = -1;
int g_writeFd = -1;
std::atomic<bool> g_signalled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler may only touch lock-free atomics");

void OnSignal(int sig) {
  const int savedErrno = errno;
  if (g_signalled.exchange(true)) {
    // The first one is still being handled: end now, by this signal (it is
    // blocked inside the handler and arrives as soon as the handler returns).
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    errno = savedErrno;
    return;
  }
  const unsigned char byte = static_cast<unsigned char>(sig);
  ssize_t written;
  do {
    written = ::write(g_writeFd, &byte, 1);
  } while (written < 0 && errno == EINTR);
  errno = savedErrno;
}

}  // namespace

int SignalPipe::Install(std::initializer_list<int> numbers) {
  if (g_readFd < 0) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    g_readFd = fds[0];
    g_writeFd = fds[1];
  }
  for (int sig : numbers) {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(sig, &sa, nullptr);
  }
  return g_readFd;
}

int SignalPipe::Next() {
  if (g_readFd < 0) return 0;
  unsigned char byte = 0;
  ssize_t got;
  do {
    got = ::read(g_readFd, &byte, 1);
  } while (got < 0 && errno == EINTR);
  return got == 1 ? byte : 0;
}

}  // namespace velmarind
