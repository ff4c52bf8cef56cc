#include "platform/instance_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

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

class InstanceLockTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.path().c_str()};
};

TEST_F(InstanceLockTest, LockFileIsPerUserAndPrivate) {
  EXPECT_EQ(InstanceLock::LockPathFor("Velmarind1"), dir.path() / "Velmarind1.lock");
  InstanceLock lock;
  ASSERT_TRUE(lock.Acquire());
  EXPECT_TRUE(lock.Held());
  struct stat st {};
  ASSERT_EQ(::lstat((dir.path() / "Velmarind1.lock").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, ::geteuid());
}

TEST(InstanceLockPathTest, WithoutARuntimeFolderTheTempFolderGetsAPerUidName) {
  const std::string expected =
      (fs::temp_directory_path() / ("Velmarind1-" + std::to_string(::getuid()) + ".lock")).native();
  {
    ScopedEnv unset("XDG_RUNTIME_DIR", nullptr);
    EXPECT_EQ(InstanceLock::LockPathFor("Velmarind1").native(), expected);
  }
  {
    ScopedEnv relative("XDG_RUNTIME_DIR", "relative/run");  // not a valid value
    EXPECT_EQ(InstanceLock::LockPathFor("Velmarind1").native(), expected);
  }
}

TEST_F(InstanceLockTest, SecondCopyIsRefusedUntilTheFirstIsKilled) {
  LockHolder first("Velmarind1");
  ASSERT_TRUE(first.gotLock());

  InstanceLock second;
  EXPECT_FALSE(second.Acquire("Velmarind1"));
  EXPECT_FALSE(second.Held());
  // Another name is another lock.
  InstanceLock other;
  EXPECT_TRUE(other.Acquire("Velmarind2"));
  EXPECT_TRUE(other.Held());

  first.Kill();  // SIGKILL: the kernel drops the lock
  InstanceLock third;
  EXPECT_TRUE(third.Acquire("Velmarind1"));
  EXPECT_TRUE(third.Held());

  // Now this process holds it, and a new process is kept out.
  LockHolder late("Velmarind1");
  EXPECT_FALSE(late.gotLock());
}

TEST_F(InstanceLockTest, LockIsNotHandedToAProgramTheHolderStarts) {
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
    if (!lock.Acquire("Velmarind1") || !lock.Held()) ::_exit(3);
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
  EXPECT_TRUE(mine.Acquire("Velmarind1"));
  EXPECT_TRUE(mine.Held());
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));  // the started program was still running
}

TEST_F(InstanceLockTest, FailuresOtherThanAHeldLockLetTheStartGoOn) {
  // A symlink in place of the lock file is not followed.
  const fs::path target = dir.path() / "elsewhere";
  fs::create_symlink(target, dir.path() / "Velmarind1.lock");
  InstanceLock viaLink;
  EXPECT_TRUE(viaLink.Acquire());
  EXPECT_FALSE(viaLink.Held());
  EXPECT_FALSE(fs::exists(target));

  // A runtime folder that cannot hold files (its path runs through a file).
  testing::WriteBytes(dir.path() / "plain", "x");
  ScopedEnv bad("XDG_RUNTIME_DIR", (dir.path() / "plain").c_str());
  InstanceLock noFolder;
  EXPECT_TRUE(noFolder.Acquire());
  EXPECT_FALSE(noFolder.Held());
}

TEST_F(InstanceLockTest, ALockFileOfAnotherUserIsNotHonoured) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file to another user";
  const fs::path file = dir.path() / "Velmarind1.lock";
  testing::WriteBytes(file, "");
  ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
  InstanceLock lock;
  EXPECT_TRUE(lock.Acquire());
  EXPECT_FALSE(lock.Held());
}

}  // namespace
}  // namespace velmarind
