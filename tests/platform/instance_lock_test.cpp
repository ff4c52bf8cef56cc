#include "platform/instance_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace velmarind {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using O = InstanceLock::RequestOutcome;

constexpr uid_t kOtherUser = 65534;

std::string Uid() { return std::to_string(::geteuid()); }

// A child process that runs body (after becoming asUser, when given) and
// reports its one-character answer through a pipe, then waits to be killed.
class Child {
 public:
  Child(const std::function<char()>& body, std::optional<uid_t> asUser = std::nullopt) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::close(fds[0]);
      if (asUser && (::setgid(*asUser) != 0 || ::setuid(*asUser) != 0)) ::_exit(2);
      const char answer = body();
      if (::write(fds[1], &answer, 1) != 1) ::_exit(3);
      for (;;) ::pause();
    }
    ::close(fds[1]);
    if (m_pid > 0 && ::read(fds[0], &m_answer, 1) != 1) m_answer = 0;
    ::close(fds[0]);
  }
  ~Child() { Kill(); }
  char answer() const { return m_answer; }

  // Ends the child the hard way: no destructor, no clean-up of its own.
  void Kill() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
  }

 private:
  pid_t m_pid = -1;
  char m_answer = 0;
};

// A copy of the program in another process: 'y' when it got the lock.
Child LockHolder(const LockPlaces& places, const std::string& name) {
  return Child([&] {
    // Kept for the rest of the child's life.
    auto* lock = new InstanceLock(places);
    return lock->Acquire(name) && lock->Held() ? 'y' : 'n';
  });
}

int Listener(const fs::path& path, int backlog) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, backlog) != 0) return -1;
  return fd;
}

// Connects to a path socket; the errno of a failure, 0 on success (fd kept
// open in *fd when given).
int ConnectTo(const fs::path& path, int* fd = nullptr) {
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  const int rc = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  const int err = rc == 0 ? 0 : errno;
  if (rc == 0 && fd != nullptr) {
    *fd = s;
  } else {
    ::close(s);
  }
  return err;
}

// The three lock places in the test's folder, laid out as on a system:
// a runtime folder of the user made by the system, a shared temporary
// folder, a home folder.
class InstanceLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir.path() / "run" / Uid());
    ::chmod((dir.path() / "run" / Uid()).c_str(), 0700);
    fs::create_directories(dir.path() / "tmp");
    ::chmod(dir.path().c_str(), 0755);
    ::chmod((dir.path() / "tmp").c_str(), 01777);
    fs::create_directories(dir.path() / "home");
    ::chmod((dir.path() / "home").c_str(), 0700);
    places = {dir.path() / "run", dir.path() / "tmp", dir.path() / "home" / ".cache"};
  }
  fs::path Runtime() const { return dir.path() / "run" / Uid(); }
  fs::path Temp() const { return dir.path() / "tmp" / ("velmarind-" + Uid()); }
  fs::path HomeFolder() const {
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return dir.path() / "home" / ".cache" / ("velmarind-" + std::string(host));
  }

  testing::TempDir dir;
  LockPlaces places;
  const std::string name = "Velmarind1";
};

TEST_F(InstanceLockTest, TheLockIsTakenInEveryPrivateFolder) {
  InstanceLock lock(places);
  ASSERT_TRUE(lock.Acquire(name));
  EXPECT_TRUE(lock.Held());
  EXPECT_EQ(lock.Folders(), (std::vector<fs::path>{Runtime(), Temp(), HomeFolder()}));
  for (const fs::path& folder : {Temp(), HomeFolder()}) {
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0) << folder;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
  }
  // Each folder alone keeps a second copy out.
  for (const fs::path& folder : lock.Folders()) {
    const int fd = ::open((folder / "Velmarind1.lock").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0) << folder;
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << folder;
    ::close(fd);
  }
  EXPECT_TRUE(fs::exists(Runtime() / "Velmarind1.socket"));
}

TEST_F(InstanceLockTest, TheFoldersDependOnTheUserAloneNotOnTheEnvironment) {
  const LockPlaces plain;
  // As from cron, su or a bare X session: no runtime folder, another
  // temporary folder, another HOME.
  for (const char* value : {static_cast<const char*>(nullptr), "/", "relative/run"}) {
    ScopedEnv runtime("XDG_RUNTIME_DIR", value);
    ScopedEnv temp("TMPDIR", (dir.path() / "other").c_str());
    ScopedEnv home("HOME", value);
    ScopedEnv cache("XDG_CACHE_HOME", value);
    const LockPlaces now;
    EXPECT_EQ(now.runtimeRoot, plain.runtimeRoot);
    EXPECT_EQ(now.tempRoot, plain.tempRoot);
    EXPECT_EQ(now.homeCache, plain.homeCache);
  }
  EXPECT_EQ(plain.runtimeRoot, "/run/user");
  EXPECT_EQ(plain.tempRoot, "/tmp");
}

TEST_F(InstanceLockTest, SecondCopyIsRefusedUntilTheFirstIsKilled) {
  Child first = LockHolder(places, name);
  ASSERT_EQ(first.answer(), 'y');
  InstanceLock second(places);
  EXPECT_FALSE(second.Acquire(name));
  EXPECT_FALSE(second.Held());
  EXPECT_EQ(second.RequestFd(), -1);
  // Another name is another lock.
  InstanceLock other(places);
  EXPECT_TRUE(other.Acquire("Velmarind2"));
  EXPECT_TRUE(other.Held());

  first.Kill();  // SIGKILL: the kernel drops the lock
  InstanceLock third(places);
  EXPECT_TRUE(third.Acquire(name));
  EXPECT_TRUE(third.Held());
  // Now this process holds it: a new process, and a second lock object of
  // this process, are kept out.
  EXPECT_EQ(LockHolder(places, name).answer(), 'n');
  InstanceLock again(places);
  EXPECT_FALSE(again.Acquire(name));
}

TEST_F(InstanceLockTest, CopiesThatShareAnyOneFolderMeet) {
  // A copy started where the runtime folder is missing (cron with no
  // session) and one started in the session still meet in the others.
  fs::remove_all(dir.path() / "run");
  Child early = LockHolder(places, name);
  ASSERT_EQ(early.answer(), 'y');
  fs::create_directories(Runtime());
  ::chmod(Runtime().c_str(), 0700);
  InstanceLock session(places);
  EXPECT_FALSE(session.Acquire(name));
  // Nothing of the refused copy stays locked.
  early.Kill();
  InstanceLock later(places);
  EXPECT_TRUE(later.Acquire(name));
  EXPECT_EQ(later.Folders().size(), 3u);
}

TEST_F(InstanceLockTest, LockIsNotHandedToAProgramTheHolderStarts) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The report pipe sits at descriptor 9 before the lock is taken, so
    // that no descriptor of the lock is ever reused for it.
    if (::dup2(fds[1], 9) != 9) ::_exit(3);
    ::close(fds[0]);
    if (fds[1] != 9) ::close(fds[1]);
    InstanceLock lock(places);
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

  InstanceLock mine(places);
  EXPECT_TRUE(mine.Acquire(name));
  EXPECT_TRUE(mine.Held());
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));  // the started program was still running
}

TEST_F(InstanceLockTest, OnlyAPrivateFolderOfThisUserIsTrusted) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& temp)> make;
    bool trusted;
  };
  const std::vector<Case> cases = {
      {"made by the program", [](const fs::path&) {}, true},
      {"open to the group", [](const fs::path& t) { fs::create_directory(t), ::chmod(t.c_str(), 0770); }, false},
      {"readable by all", [](const fs::path& t) { fs::create_directory(t), ::chmod(t.c_str(), 0755); }, false},
      {"not enterable by its owner", [](const fs::path& t) { fs::create_directory(t), ::chmod(t.c_str(), 0600); },
       false},
      {"a link to a private folder",
       [](const fs::path& t) {
         fs::create_directory(t.parent_path() / "elsewhere");
         ::chmod((t.parent_path() / "elsewhere").c_str(), 0700);
         fs::create_directory_symlink(t.parent_path() / "elsewhere", t);
       },
       false},
      {"a file", [](const fs::path& t) { testing::WriteBytes(t, "x"); }, false},
      {"in a shared folder without the sticky bit", [](const fs::path& t) { ::chmod(t.parent_path().c_str(), 0777); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir d;
    fs::create_directories(d.path() / "tmp");
    ::chmod((d.path() / "tmp").c_str(), 01777);
    const LockPlaces p{d.path() / "run", d.path() / "tmp", {}};
    const fs::path temp = d.path() / "tmp" / ("velmarind-" + Uid());
    c.make(temp);
    const std::vector<fs::path> trusted = InstanceLock::TrustedFolders(p, true);
    EXPECT_EQ(trusted, c.trusted ? std::vector<fs::path>{temp} : std::vector<fs::path>{});
  }
  // The runtime folder is the system's: never made, and trusted only as
  // the user's own private folder.
  testing::TempDir d;
  const LockPlaces p{d.path() / "run", d.path() / "tmp", {}};
  EXPECT_TRUE(InstanceLock::TrustedFolders(p, true).empty());
  EXPECT_FALSE(fs::exists(d.path() / "run"));
  fs::create_directories(d.path() / "run" / Uid());
  ::chmod((d.path() / "run" / Uid()).c_str(), 0755);
  EXPECT_TRUE(InstanceLock::TrustedFolders(p, false).empty());
  ::chmod((d.path() / "run" / Uid()).c_str(), 0700);
  EXPECT_EQ(InstanceLock::TrustedFolders(p, false), std::vector<fs::path>{d.path() / "run" / Uid()});
}

// Serves requests on the lock until stop is set, recording each request
// handed over.
std::vector<std::string> Serve(InstanceLock& lock, const std::atomic<bool>& stop) {
  std::vector<std::string> seen;
  while (!stop) {
    pollfd p{lock.RequestFd(), POLLIN, 0};
    if (::poll(&p, 1, 50) != 1) continue;
    lock.AnswerRequest([&](std::string_view request) {
      seen.emplace_back(request);
      return request == "toggle" || request == "show";
    });
  }
  return seen;
}

// Requests from another thread while this one serves them.
std::vector<O> AskWhileServing(InstanceLock& lock, const LockPlaces& places, const std::vector<std::string>& requests,
                               std::vector<std::string>* seen = nullptr, int timeoutMs = 5000) {
  std::atomic<bool> stop{false};
  std::vector<O> outcomes;
  std::thread client([&] {
    for (const std::string& r : requests) outcomes.push_back(InstanceLock::SendRequest("Velmarind1", r, timeoutMs, places));
    stop = true;
  });
  std::vector<std::string> got = Serve(lock, stop);
  client.join();
  if (seen != nullptr) *seen = std::move(got);
  return outcomes;
}

TEST_F(InstanceLockTest, RequestsReachTheHolderAndAreAnswered) {
  EXPECT_EQ(InstanceLock::SendRequest(name, "show", 500, places), O::NoCopy);
  InstanceLock lock(places);
  ASSERT_TRUE(lock.Acquire(name));
  std::vector<std::string> seen;
  EXPECT_EQ(AskWhileServing(lock, places, {"toggle", "show", "quit"}, &seen),
            (std::vector<O>{O::Done, O::Done, O::Refused}));
  EXPECT_EQ(seen, (std::vector<std::string>{"toggle", "show", "quit"}));
}

TEST_F(InstanceLockTest, ACopyHoldingOnlyALaterFolderStillGetsTheRequests) {
  fs::remove_all(dir.path() / "run");
  InstanceLock lock(places);
  ASSERT_TRUE(lock.Acquire(name));
  ASSERT_EQ(lock.Folders().front(), Temp());
  // The runtime folder appears later (a session began): the request finds
  // no socket there and goes on to the copy's own.
  fs::create_directories(Runtime());
  ::chmod(Runtime().c_str(), 0700);
  EXPECT_EQ(AskWhileServing(lock, places, {"show"}), std::vector<O>{O::Done});
}

TEST_F(InstanceLockTest, ARequestToAKilledHolderFindsNoCopy) {
  Child holder = LockHolder(places, name);
  ASSERT_EQ(holder.answer(), 'y');
  // The holder never answers: a copy is there, but it said nothing.
  EXPECT_EQ(InstanceLock::SendRequest(name, "toggle", 200, places), O::Refused);
  holder.Kill();
  // Its socket is left behind, with nobody listening.
  EXPECT_TRUE(fs::exists(Runtime() / "Velmarind1.socket"));
  EXPECT_EQ(InstanceLock::SendRequest(name, "toggle", 200, places), O::NoCopy);
  // The next copy replaces it.
  InstanceLock next(places);
  ASSERT_TRUE(next.Acquire(name));
  EXPECT_EQ(AskWhileServing(next, places, {"show"}), std::vector<O>{O::Done});
}

TEST_F(InstanceLockTest, ASilentOrOverlongPeerIsDroppedUnheard) {
  InstanceLock lock(places);
  ASSERT_TRUE(lock.Acquire(name));
  std::vector<std::string> seen;
  EXPECT_EQ(AskWhileServing(lock, places, {std::string(500, 't')}, &seen, 2000), std::vector<O>{O::Refused});
  EXPECT_TRUE(seen.empty());
}

TEST_F(InstanceLockTest, SilentPeersDoNotHoldUpARequest) {
  InstanceLock lock(places);
  ASSERT_TRUE(lock.Acquire(name));
  // Peers of this user that connect and never say a word, more of them
  // than are kept waiting at once; each answered request costs nothing of
  // theirs.
  std::vector<int> silent;
  while (silent.size() < 40) {
    int fd = -1;
    const int err = ConnectTo(Runtime() / "Velmarind1.socket", &fd);
    if (err == EAGAIN) {
      // The queue is full until the copy takes them.
      EXPECT_EQ(lock.AnswerRequest([](std::string_view) { return true; }), 0);
      continue;
    }
    ASSERT_EQ(err, 0);
    silent.push_back(fd);
  }
  // A request that had to wait for each of them in turn would not be
  // answered within its time.
  std::vector<std::string> seen;
  EXPECT_EQ(AskWhileServing(lock, places, {"show", "toggle"}, &seen, 3000), (std::vector<O>{O::Done, O::Done}));
  EXPECT_EQ(seen, (std::vector<std::string>{"show", "toggle"}));
  // The oldest of them were let go once the newest came.
  char b;
  EXPECT_EQ(::recv(silent.front(), &b, 1, MSG_DONTWAIT), 0);
  for (const int fd : silent) ::close(fd);
}

// A process of another user that gets in first, every way it can: its own
// folder under the expected name (listening for requests, with a full
// queue, with the lock file taken) or a link to it.
TEST_F(InstanceLockTest, AnotherUserCannotTakeOrAnswerForTheLock) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
  struct Squat {
    const char* what;
    bool link;
    int backlog;  // -1: no listener
    bool fill;
  };
  for (const Squat& s : {Squat{"listening", false, 4, false}, Squat{"with a full queue", false, 0, true},
                         Squat{"lock taken, nobody listening", false, -1, false}, Squat{"a link", true, 4, false}}) {
    SCOPED_TRACE(s.what);
    testing::TempDir d;
    fs::create_directories(d.path() / "tmp");
    ::chmod(d.path().c_str(), 0755);
    ::chmod((d.path() / "tmp").c_str(), 01777);
    // No runtime folder: the program's folder in /tmp is the one at stake.
    const LockPlaces p{d.path() / "run", d.path() / "tmp", d.path() / "home" / ".cache"};
    fs::create_directories(d.path() / "home");
    ::chmod((d.path() / "home").c_str(), 0700);
    const fs::path temp = d.path() / "tmp" / ("velmarind-" + Uid());
    Child squatter(
        [&] {
          const fs::path own = s.link ? d.path() / "tmp" / "squat" : temp;
          if (::mkdir(own.c_str(), 0777) != 0 || ::chmod(own.c_str(), 0777) != 0) return 'n';
          if (s.link && ::symlink(own.c_str(), temp.c_str()) != 0) return 'n';
          const int lock = ::open((own / "Velmarind1.lock").c_str(), O_RDWR | O_CREAT, 0666);
          if (lock < 0 || ::flock(lock, LOCK_EX) != 0) return 'n';
          if (s.backlog >= 0 && Listener(own / "Velmarind1.socket", s.backlog) < 0) return 'n';
          if (s.fill) {
            for (int i = 0; i < 64 && ConnectTo(own / "Velmarind1.socket", new int) == 0;) ++i;
          }
          return 'y';
        },
        kOtherUser);
    ASSERT_EQ(squatter.answer(), 'y');

    // The user's start goes on, holding a lock of its own...
    InstanceLock mine(p);
    ASSERT_TRUE(mine.Acquire(name));
    ASSERT_TRUE(mine.Held());
    for (const fs::path& f : mine.Folders()) EXPECT_NE(f, temp);
    // ...a second start of the user is refused...
    EXPECT_EQ(LockHolder(p, name).answer(), 'n');
    // ...and the requests reach this user's copy, never the squatter.
    EXPECT_EQ(AskWhileServing(mine, p, {"show"}), std::vector<O>{O::Done});
  }
}

TEST_F(InstanceLockTest, AnotherUserCannotReachTheRequests) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
  InstanceLock lock(places);
  ASSERT_TRUE(lock.Acquire(name));
  const fs::path socket = lock.Folders().front() / "Velmarind1.socket";
  const std::string mineUid = Uid();
  // Connects again and again, and tries to take the lock files.
  Child other(
      [&] {
        for (int i = 0; i < 200; ++i) {
          if (ConnectTo(socket) != EACCES) return 'c';
        }
        // Its own lock, if any, lies in a folder of its own.
        auto* theirs = new InstanceLock(places);
        if (!theirs->Acquire(name)) return 'l';
        for (const fs::path& f : theirs->Folders()) {
          if (f.filename() == "velmarind-" + mineUid || f.filename() == mineUid) return 'l';
        }
        return 'y';
      },
      kOtherUser);
  EXPECT_EQ(other.answer(), 'y');
  // The lock is still this copy's and serves its own user.
  EXPECT_EQ(AskWhileServing(lock, places, {"toggle"}), std::vector<O>{O::Done});
}

}  // namespace
}  // namespace velmarind
