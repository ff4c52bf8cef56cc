#include "platform/signal_pipe.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace velmarind {
namespace {

// Runs body in a child process (the handlers are process-wide) and returns
// its wait status.
template <typename Body>
int InChild(Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// Whether the pipe becomes readable within a second.
bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 1000) == 1;
}

TEST(SignalPipeTest, EachTerminationSignalArrivesAsItsNumberAndTheProcessLivesOn) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    const int status = InChild([sig] {
      const int fd = SignalPipe::Install({SIGTERM, SIGINT, SIGHUP});
      if (fd < 0) return 10;
      if (SignalPipe::Next() != 0) return 11;  // nothing waits yet
      ::kill(::getpid(), sig);
      if (!Readable(fd)) return 12;
      if (SignalPipe::Next() != sig) return 13;
      if (SignalPipe::Next() != 0) return 14;  // one byte per signal
      return 0;
    });
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << sig << " ended the process";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "signal " << sig;
  }
}

TEST(SignalPipeTest, ASecondSignalEndsTheProcessAtOnceByThatSignal) {
  struct Case {
    int first, second;
  } cases[] = {{SIGTERM, SIGTERM}, {SIGTERM, SIGINT}, {SIGHUP, SIGTERM}};
  for (const Case& c : cases) {
    const int status = InChild([c] {
      const int fd = SignalPipe::Install({SIGTERM, SIGINT, SIGHUP});
      ::kill(::getpid(), c.first);
      if (!Readable(fd) || SignalPipe::Next() != c.first) return 20;
      // The first one is being handled (the settings are being stored)...
      ::kill(::getpid(), c.second);
      return 0;  // ...so the second must not let the process get here
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << c.first << " then " << c.second << ": exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), c.second);
  }
}

}  // namespace
}  // namespace velmarind
