#include "platform/instance_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace velmarind {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;

// A child process that takes the lock and reports through a pipe whether
// it got it, then waits to be killed.
class LockHolder {
 public:
  explicit LockHolder(const char* name) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::close(fds[0]);
      InstanceLock lock;
      const char answer = lock.Acquire(name) && lock.Held() ? 'y' : 'n';
      if (::write(fds[1], &answer, 1) != 1) ::_exit(3);
      for (;;) ::pause();
    }
    ::close(fds[1]);
    char answer = 0;
    if (m_pid > 0 && ::read(fds[0], &answer, 1) == 1) m_gotLock = answer == 'y';
    ::close(fds[0]);
  }
  ~LockHolder() { Kill(); }

  bool gotLock() const { return m_gotLock; }

  // Ends the holder the hard way: no destructor, no clean-up of its own.
  void Kill() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
  }

 private:
  pid_t m_pid = -1;
  bool m_gotLock = false;
};

// Each test takes names of its own, so that a copy of the program running
// on this machine (as the same user) does not meet the tests' locks.
class InstanceLockTest : public ::testing::Test {
 protected:
  std::string Name(const char* base) { return std::string(base) + "-test" + std::to_string(::getpid()); }
  testing::TempDir dir;
};

TEST_F(InstanceLockTest, TheSocketIsNamedByTheNameAndTheUserAlone) {
  EXPECT_EQ(InstanceLock::SocketNameFor("Velmarind1"), "Velmarind1-" + std::to_string(::geteuid()));
  // The environment the copy was started with plays no part.
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().c_str());
  ScopedEnv temp("TMPDIR", dir.path().c_str());
  EXPECT_EQ(InstanceLock::SocketNameFor("Velmarind1"), "Velmarind1-" + std::to_string(::geteuid()));
  InstanceLock lock;
  ASSERT_TRUE(lock.Acquire(Name("Velmarind1")));
  EXPECT_TRUE(lock.Held());
  // No file is left anywhere for the lock.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(InstanceLockTest, CopiesStartedWithDifferentEnvironmentsMeetTheSameLock) {
  const std::string name = Name("Velmarind1");
  std::optional<LockHolder> first;
  {
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().c_str());
    first.emplace(name.c_str());
  }
  ASSERT_TRUE(first->gotLock());
  // As from cron, su or a bare X session: no runtime folder, another
  // temporary folder.
  for (const char* runtime : {static_cast<const char*>(nullptr), "/", "relative/run"}) {
    ScopedEnv env("XDG_RUNTIME_DIR", runtime);
    ScopedEnv temp("TMPDIR", (dir.path() / "other").c_str());
    InstanceLock second;
    EXPECT_FALSE(second.Acquire(name)) << (runtime ? runtime : "(unset)");
    EXPECT_FALSE(second.Held());
  }
  // A second lock object of the same process is a second copy too.
  InstanceLock mine;
  first->Kill();
  ASSERT_TRUE(mine.Acquire(name));
  InstanceLock again;
  EXPECT_FALSE(again.Acquire(name));
}

TEST_F(InstanceLockTest, SecondCopyIsRefusedUntilTheFirstIsKilled) {
  LockHolder first(Name("Velmarind1").c_str());
  ASSERT_TRUE(first.gotLock());

  InstanceLock second;
  EXPECT_FALSE(second.Acquire(Name("Velmarind1")));
  EXPECT_FALSE(second.Held());
  // Another name is another lock.
  InstanceLock other;
  EXPECT_TRUE(other.Acquire(Name("Velmarind2")));
  EXPECT_TRUE(other.Held());

  first.Kill();  // SIGKILL: the kernel drops the lock
  InstanceLock third;
  EXPECT_TRUE(third.Acquire(Name("Velmarind1")));
  EXPECT_TRUE(third.Held());

  // Now this process holds it, and a new process is kept out.
  LockHolder late(Name("Velmarind1").c_str());
  EXPECT_FALSE(late.gotLock());
}

TEST_F(InstanceLockTest, LockIsNotHandedToAProgramTheHolderStarts) {
  const std::string name = Name("Velmarind1");
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The report pipe sits at descriptor 9 before the lock file is opened,
    // so that the lock file's descriptor is never reused for it.
    if (::dup2(fds[1], 9) != 9) ::_exit(3);
    ::close(fds[0]);
    if (fds[1] != 9) ::close(fds[1]);
    InstanceLock lock;
    if (!lock.Acquire(name) || !lock.Held()) ::_exit(3);
    // The started program reports once it runs; by then everything that
    // was not to be inherited has been closed.
    ::execl("/bin/sh", "sh", "-c", "echo running >&9; exec sleep 60", static_cast<char*>(nullptr));
    ::_exit(4);
  }
  ::close(fds[1]);
  char buf[16] = {};
  ASSERT_GT(::read(fds[0], buf, sizeof buf - 1), 0);
  EXPECT_STREQ(buf, "running\n");
  ::close(fds[0]);

  InstanceLock mine;
  EXPECT_TRUE(mine.Acquire(name));
  EXPECT_TRUE(mine.Held());
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));  // the started program was still running
}

TEST_F(InstanceLockTest, TheNameHeldByAnotherUserIsNotHonoured) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
  const std::string name = Name("Velmarind1");
  // A process of another user takes this user's name first.
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  const std::string address = InstanceLock::SocketNameFor(name);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(fds[0]);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path + 1, address.data(), address.size());
    const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + address.size());
    const char ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 && ::listen(fd, 4) == 0 ? 'y' : 'n';
    if (::write(fds[1], &ok, 1) != 1) ::_exit(3);
    for (;;) ::pause();
  }
  ::close(fds[1]);
  char ok = 0;
  ASSERT_EQ(::read(fds[0], &ok, 1), 1);
  ::close(fds[0]);
  EXPECT_EQ(ok, 'y');
  InstanceLock lock;
  EXPECT_TRUE(lock.Acquire(name));  // the start goes on
  EXPECT_FALSE(lock.Held());
  // Nor is a request handed to that process.
  EXPECT_EQ(InstanceLock::SendRequest(name, "toggle", 500), InstanceLock::RequestOutcome::NoCopy);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

// Serves requests on the lock until `count` connections were answered
// (or refused), recording each request handed over.
std::vector<std::string> Serve(InstanceLock& lock, int count, int timeoutMs = 1000) {
  std::vector<std::string> seen;
  for (int done = 0; done < count;) {
    pollfd p{lock.ListeningFd(), POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1) break;
    lock.AnswerRequest(
        [&](std::string_view request) {
          seen.emplace_back(request);
          return request == "toggle" || request == "show";
        },
        timeoutMs);
    ++done;
  }
  return seen;
}

TEST_F(InstanceLockTest, RequestsReachTheHolderAndAreAnswered) {
  const std::string name = Name("Velmarind1");
  EXPECT_EQ(InstanceLock::SendRequest(name, "show", 500), InstanceLock::RequestOutcome::NoCopy);
  InstanceLock lock;
  ASSERT_TRUE(lock.Acquire(name));
  ASSERT_TRUE(lock.Held());
  std::vector<InstanceLock::RequestOutcome> outcomes;
  std::thread client([&] {
    for (const char* r : {"toggle", "show", "quit"}) outcomes.push_back(InstanceLock::SendRequest(name, r, 5000));
  });
  const std::vector<std::string> seen = Serve(lock, 3);
  client.join();
  EXPECT_EQ(seen, (std::vector<std::string>{"toggle", "show", "quit"}));
  using O = InstanceLock::RequestOutcome;
  EXPECT_EQ(outcomes, (std::vector<O>{O::Done, O::Done, O::Refused}));
}

TEST_F(InstanceLockTest, ARequestToAKilledHolderFindsNoCopy) {
  const std::string name = Name("Velmarind1");
  LockHolder holder(name.c_str());
  ASSERT_TRUE(holder.gotLock());
  // The holder never answers: a copy is there, but it said nothing.
  EXPECT_EQ(InstanceLock::SendRequest(name, "toggle", 200), InstanceLock::RequestOutcome::Refused);
  holder.Kill();
  EXPECT_EQ(InstanceLock::SendRequest(name, "toggle", 200), InstanceLock::RequestOutcome::NoCopy);
}

TEST_F(InstanceLockTest, ASilentOrOverlongPeerIsDroppedUnheard) {
  const std::string name = Name("Velmarind1");
  InstanceLock lock;
  ASSERT_TRUE(lock.Acquire(name));
  // Connects and says nothing (as a second start asking who holds the
  // lock), then a line far too long.
  std::thread client([&] {
    InstanceLock probe;
    EXPECT_FALSE(probe.Acquire(name));
    EXPECT_EQ(InstanceLock::SendRequest(name, std::string(500, 't'), 2000), InstanceLock::RequestOutcome::Refused);
  });
  EXPECT_TRUE(Serve(lock, 2, 300).empty());
  client.join();
}

TEST_F(InstanceLockTest, ARequestOfAnotherUserIsNotHeard) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
  const std::string name = Name("Velmarind1");
  InstanceLock lock;
  ASSERT_TRUE(lock.Acquire(name));
  const std::string address = InstanceLock::SocketNameFor(name);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Another user reaches this user's name and asks anyway.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path + 1, address.data(), address.size());
    const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + address.size());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) ::_exit(3);
    // (A socket closed before the line went is as deaf.)
    if (::send(fd, "toggle\n", 7, MSG_NOSIGNAL) != 7) ::_exit(0);
    char answer[16];
    // Closed unanswered: end of file, or a reset for the line left unread.
    ::_exit(::read(fd, answer, sizeof answer) <= 0 ? 0 : 5);
  }
  EXPECT_TRUE(Serve(lock, 1).empty());
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace velmarind
