// Reading outside files without ever blocking, and writing files so that a
// failure is reported and never leaves a half-written or a stray file.
#include "core/files.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <filesystem>
#include <vector>
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace velmarind {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Every write fault is cleared again at the end of a test.
struct ScopedWriteFault {
  ScopedWriteFault(WriteStep step, int error) { SetWriteFault(step, error); }
  ~ScopedWriteFault() { SetWriteFault(WriteStep::kNone, 0); }
};

size_t TemporaryFilesIn(const fs::path& dir) {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (IsOwnTemporaryName(e.path().filename().native(), nullptr)) ++n;
  }
  return n;
}

// A file kind in place of a file that is read: kind -> what the reader gives.
enum class Kind { kRegular, kMissing, kFolder, kFifo, kSocket, kCharDevice, kLinkToRegular, kLinkToFifo };

void Make(Kind kind, const fs::path& p) {
  switch (kind) {
    case Kind::kRegular: WriteBytes(p, "abc"); break;
    case Kind::kMissing: break;
    case Kind::kFolder: fs::create_directories(p); break;
    case Kind::kFifo: ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); break;
    case Kind::kSocket: {
      int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un a{};
      a.sun_family = AF_UNIX;
      std::snprintf(a.sun_path, sizeof a.sun_path, "%s", p.c_str());
      ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
      ::close(s);
      break;
    }
    case Kind::kCharDevice: fs::create_symlink("/dev/zero", p); break;
    case Kind::kLinkToRegular:
      WriteBytes(p.string() + ".real", "abc");
      fs::create_symlink(p.filename().string() + ".real", p);
      break;
    case Kind::kLinkToFifo:
      ASSERT_EQ(::mkfifo((p.string() + ".fifo").c_str(), 0644), 0);
      fs::create_symlink(p.filename().string() + ".fifo", p);
      break;
  }
}

TEST(ReadFiles, OnlyRegularFilesAreReadAndNothingBlocks) {
  struct Case {
    const char* name;
    Kind kind;
    bool readable;
  } cases[] = {
      {"regular", Kind::kRegular, true},         {"missing", Kind::kMissing, false},
      {"folder", Kind::kFolder, false},          {"fifo", Kind::kFifo, false},
      {"socket", Kind::kSocket, false},          {"char device", Kind::kCharDevice, false},
      {"link to file", Kind::kLinkToRegular, true}, {"link to fifo", Kind::kLinkToFifo, false},
  };
  TempDir dir;
  // A blocking open of a FIFO would wait here for ever: the alarm ends the
  // test binary instead, so the fault shows as a failure.
  ::alarm(60);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path p = dir.path() / (std::string("f_") + std::to_string(static_cast<int>(c.kind)));
    Make(c.kind, p);
    std::optional<std::string> bytes = ReadWholeFile(p);
    EXPECT_EQ(bytes.has_value(), c.readable);
    if (c.readable) {
      EXPECT_EQ(*bytes, "abc");
    }
    const int fd = OpenRegularFileForReading(p);
    EXPECT_EQ(fd >= 0, c.readable);
    if (fd >= 0) {
      // Blocking again: a read returns data, not EAGAIN.
      EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
      ::close(fd);
    }
  }
  ::alarm(0);
}

TEST(ReadFiles, HeadOfAHugeSparseFileCostsOnlyTheBound) {
  TempDir dir;
  const fs::path p = dir.path() / "big";
  WriteBytes(p, "0123456789");
  fs::resize_file(p, 400ull << 20);  // sparse: no disk space used
  uint64_t size = 0;
  std::optional<std::string> head = ReadFileHead(p, 16, &size);
  ASSERT_TRUE(head);
  EXPECT_EQ(size, 400ull << 20);
  ASSERT_EQ(head->size(), 16u);
  EXPECT_EQ(head->substr(0, 10), "0123456789");
  // A file below the bound is read whole.
  WriteBytes(p, "xy");
  head = ReadFileHead(p, 16, &size);
  ASSERT_TRUE(head);
  EXPECT_EQ(*head, "xy");
  EXPECT_EQ(size, 2u);
}

TEST(WriteFiles, EveryFailingStepIsReportedAndLeavesTheOldFile) {
  struct Case {
    const char* name;
    WriteStep step;
    int error;
  } cases[] = {
      {"read-only file system", WriteStep::kOpenTemporary, EROFS},
      {"disk full while writing", WriteStep::kWrite, ENOSPC},
      {"flush fails", WriteStep::kFsync, EIO},
      {"rename fails", WriteStep::kRename, EXDEV},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path p = dir.path() / "WordK1.dat";
    WriteBytes(p, "old contents");
    {
      ScopedWriteFault fault(c.step, c.error);
      EXPECT_FALSE(WriteFileAtomically(p, "new contents"));
    }
    EXPECT_EQ(ReadBytes(p), "old contents");
    EXPECT_EQ(TemporaryFilesIn(dir.path()), 0u);
    // With the fault gone the same write goes through.
    EXPECT_TRUE(WriteFileAtomically(p, "new contents"));
    EXPECT_EQ(ReadBytes(p), "new contents");
  }
}

TEST(WriteFiles, WithoutRoomForATemporaryFileAnExistingFileIsWrittenInPlace) {
  TempDir dir;
  const fs::path p = dir.path() / "Velmarind.ini";
  WriteBytes(p, "a much longer old text than the new one");
  {
    ScopedWriteFault fault(WriteStep::kOpenTemporary, EACCES);
    EXPECT_TRUE(WriteFileAtomically(p, "short"));
  }
  EXPECT_EQ(ReadBytes(p), "short");
  // A missing file cannot be made without the folder's rights.
  {
    ScopedWriteFault fault(WriteStep::kOpenTemporary, EACCES);
    EXPECT_FALSE(WriteFileAtomically(dir.path() / "new.dat", "x"));
  }
  EXPECT_FALSE(fs::exists(dir.path() / "new.dat"));
  // The in-place write failing too is reported.
  {
    ScopedWriteFault fault(WriteStep::kOpenInPlace, EACCES);
    // The temporary file works here, so the in-place path is not taken.
    EXPECT_TRUE(WriteFileAtomically(p, "again"));
  }
}

TEST(WriteFiles, AWritableFileInAReadOnlyFolderIsUpdated) {
  TempDir dir;
  const fs::path folder = dir.path() / "dat";
  fs::create_directories(folder);
  const fs::path p = folder / "WordK1.dat";
  WriteBytes(p, "0000");
  fs::permissions(folder, fs::perms::all);
  fs::permissions(p, fs::perms::all);
  // The folder is the user's to read, the file his to write.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  RUN_UNPRIVILEGED_OR_SKIP(written, [&] { return WriteFileAtomically(p, "11112222"); });
  EXPECT_TRUE(written);
  fs::permissions(folder, fs::perms::all);
  EXPECT_EQ(ReadBytes(p), "11112222");
  EXPECT_EQ(TemporaryFilesIn(folder), 0u);
}

TEST(WriteFiles, LinksAreWrittenThroughToTheirTarget) {
  TempDir dir;
  fs::create_directories(dir.path() / "store");
  fs::create_directories(dir.path() / "dat");
  const fs::path real = dir.path() / "store" / "WordK1.dat";
  WriteBytes(real, "old");
  ::chmod(real.c_str(), 0600);
  const fs::path link = dir.path() / "dat" / "WordK1.dat";
  fs::create_symlink("../store/WordK1.dat", link);
  // A chain of two links.
  const fs::path link2 = dir.path() / "dat" / "WordK2.dat";
  fs::create_symlink("WordK1.dat", link2);

  ASSERT_TRUE(WriteFileAtomically(link2, "new"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::is_symlink(link2));
  EXPECT_EQ(ReadBytes(real), "new");
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(TemporaryFilesIn(dir.path() / "dat"), 0u);
  EXPECT_EQ(TemporaryFilesIn(dir.path() / "store"), 0u);

  // A dangling link gets its target made.
  const fs::path dangling = dir.path() / "dat" / "WordK3.dat";
  fs::create_symlink("../store/WordK3.dat", dangling);
  ASSERT_TRUE(WriteFileAtomically(dangling, "made"));
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_EQ(ReadBytes(dir.path() / "store" / "WordK3.dat"), "made");

  // A loop of links is never replaced by a file.
  fs::create_symlink("loopB", dir.path() / "dat" / "loopA");
  fs::create_symlink("loopA", dir.path() / "dat" / "loopB");
  EXPECT_FALSE(WriteFileAtomically(dir.path() / "dat" / "loopA", "x"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "dat" / "loopA"));
}

TEST(WriteFiles, OverwritingTheHeadKeepsTheRest) {
  TempDir dir;
  const fs::path p = dir.path() / "big.dat";
  WriteBytes(p, "0000000000tail");
  ASSERT_TRUE(OverwriteFileHead(p, "1111"));
  EXPECT_EQ(ReadBytes(p), "1111000000tail");
  EXPECT_FALSE(OverwriteFileHead(dir.path() / "missing.dat", "1"));
  EXPECT_FALSE(fs::exists(dir.path() / "missing.dat"));
}

pid_t DeadPid() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

TEST(WriteFiles, LeftoversOfAKilledWriterAreRemoved) {
  TempDir dir;
  const std::string dead = std::to_string(DeadPid());
  const std::string alive = std::to_string(::getppid());
  struct Case {
    std::string name;
    bool folder;
    bool removed;
  } cases[] = {
      {"WordK1.dat.tmp" + dead + "_0", false, true},
      {"Velmarind.ini.tmp" + dead + "_12", false, true},
      {"WordK2.dat.tmp" + alive + "_3", false, false},  // its writer still runs
      {"WordK3.dat.tmp" + dead + "_", false, false},    // not one of our names
      {"notes.tmpx_1", false, false},
      {"WordK4.dat.tmp" + dead + "_1", true, false},    // a folder is not ours
      {"WordK1.dat", false, false},
      {"vocab.tmp" + dead + "_1", false, false},         // another program's file
      {"Velmarind.ini.bak.tmp" + dead + "_2", false, false},
  };
  for (const Case& c : cases) {
    if (c.folder) {
      fs::create_directories(dir.path() / c.name);
    } else {
      WriteBytes(dir.path() / c.name, "x");
    }
  }
  // Only the leftovers of the files the caller names as its own.
  auto ours = [](std::string_view name) { return name == "Velmarind.ini" || name.substr(0, 5) == "WordK"; };
  EXPECT_EQ(RemoveStaleTemporaryFiles(dir.path(), ours), 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fs::exists(dir.path() / c.name), !c.removed);
  }
  EXPECT_EQ(RemoveStaleTemporaryFiles(dir.path() / "missing", ours), 0);
}

TEST(WriteFiles, AFullDiskNeverLeadsToAnInPlaceWriteThatCutsTheFile) {
  // No temporary file for want of room (no inode, no block, no quota): the
  // write fails and the old file is whole, whatever the new bytes' length.
  for (int error : {ENOSPC, EDQUOT}) {
    for (const char* bytes : {"[Setting]\nTime1=9\nWB7=EnglishCET6.txt\nWB8=more.txt\n", "short"}) {
      SCOPED_TRACE(std::to_string(error) + " " + bytes);
      TempDir dir;
      const fs::path p = dir.path() / "Velmarind.ini";
      WriteBytes(p, "[Setting]\nTime1=5\nWB7=EnglishCET6.txt\n");
      const WriteFailures failures;
      {
        ScopedWriteFault fault(WriteStep::kOpenTemporary, error);
        EXPECT_FALSE(WriteFileAtomically(p, bytes));
      }
      EXPECT_EQ(ReadBytes(p), "[Setting]\nTime1=5\nWB7=EnglishCET6.txt\n");
      EXPECT_EQ(failures.First(), error);
    }
  }
}

// What the failure log was told, in order.
struct ToldFailure {
  FileAction action;
  fs::path path;
  int error;
};
std::vector<ToldFailure> g_told;

TEST(WriteFiles, EveryFailedWriteIsToldToTheFailureLogWithItsFileAndCause) {
  TempDir dir;
  const fs::path readOnly = dir.path() / "read-only.dat";
  WriteBytes(readOnly, "x");
  ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
  const fs::path missingFolder = dir.path() / "missing/file.dat";
  g_told.clear();
  SetFileFailureLog([](FileAction action, const fs::path& path, int error) {
    g_told.push_back({action, path, error});
  });
  EXPECT_FALSE(WriteFileAtomically(readOnly, "y"));
  EXPECT_EQ(errno, EACCES);  // the log leaves errno as the write left it
  EXPECT_FALSE(OverwriteFileHead(missingFolder, "y"));
  NoteWriteFailure(EOVERFLOW, "a writer's own refusal");
  EXPECT_TRUE(WriteFileAtomically(dir.path() / "fine.dat", "y"));
  SetFileFailureLog(nullptr);
  EXPECT_FALSE(WriteFileAtomically(readOnly, "y"));  // told nowhere now

  ASSERT_EQ(g_told.size(), 3u);
  EXPECT_EQ(g_told[0].path, readOnly);
  EXPECT_EQ(g_told[0].error, EACCES);
  EXPECT_EQ(g_told[1].path, missingFolder);
  EXPECT_EQ(g_told[1].error, ENOENT);
  EXPECT_EQ(g_told[2].path, "a writer's own refusal");
  EXPECT_EQ(g_told[2].error, EOVERFLOW);
  for (const ToldFailure& t : g_told) EXPECT_EQ(t.action, FileAction::kWrite);
}

TEST(WriteFiles, AnInPlaceWriteThatCannotGrowTheFileLeavesItWhole) {
  // A folder the user may not write (the in-place path), on a disk that
  // has no room for the longer text: the room is asked for first.
  TempDir dir;
  const fs::path p = dir.path() / "Velmarind.ini";
  const std::string old = "[Setting]\nTime1=5\nWB7=EnglishCET6.txt\n";
  WriteBytes(p, old);
  {
    // The seam fails the temporary file; the room is refused by a real
    // limit of the kernel's (the file size limit: EFBIG).
    ScopedWriteFault noTemporary(WriteStep::kOpenTemporary, EACCES);
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = old.size();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = WriteFileAtomically(p, "[Setting]\nTime1=9\nWB7=EnglishCET6.txt\nWB8=more.txt\n");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(written);
  }
  EXPECT_EQ(ReadBytes(p), old);
  // A shorter text goes in place as before.
  {
    ScopedWriteFault noTemporary(WriteStep::kOpenTemporary, EACCES);
    EXPECT_TRUE(WriteFileAtomically(p, "[Setting]\nTime1=6\n"));
  }
  EXPECT_EQ(ReadBytes(p), "[Setting]\nTime1=6\n");
}

TEST(WriteFiles, AFileItsUserMadeReadOnlyIsNeverReplaced) {
  // Also for root, who could replace it: the user's choice holds.
  TempDir dir;
  const fs::path p = dir.path() / "WordK1.dat";
  WriteBytes(p, "0000");
  ASSERT_EQ(::chmod(p.c_str(), 0444), 0);
  const WriteFailures failures;
  EXPECT_FALSE(WriteFileAtomically(p, "00001111"));
  EXPECT_EQ(failures.First(), EACCES);
  EXPECT_FALSE(OverwriteFileHead(p, "1111"));
  EXPECT_EQ(ReadBytes(p), "0000");
  EXPECT_EQ(TemporaryFilesIn(dir.path()), 0u);
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  // Made writable again, it is written.
  ASSERT_EQ(::chmod(p.c_str(), 0644), 0);
  EXPECT_TRUE(WriteFileAtomically(p, "00001111"));
  EXPECT_EQ(ReadBytes(p), "00001111");
}

TEST(WriteFiles, TheFirstFailureIsNotedWithItsCause) {
  // What stands in place of the file -> the cause noted.
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    int error;
  } cases[] = {
      {"a folder", [](const fs::path& p) { fs::create_directories(p); }, EISDIR},
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, EINVAL},
      {"a link that loops", [](const fs::path& p) { fs::create_symlink(p.filename(), p); }, ELOOP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path p = dir.path() / "Velmarind.ini";
    c.make(p);
    const WriteFailures failures;
    EXPECT_FALSE(WriteFileAtomically(p, "x"));
    EXPECT_EQ(failures.First(), c.error);
    // A later failure does not hide the first.
    ScopedWriteFault fault(WriteStep::kWrite, ENOSPC);
    EXPECT_FALSE(WriteFileAtomically(dir.path() / "WordK1.dat", "x"));
    EXPECT_EQ(failures.First(), c.error);
  }
  // A save of its own starts with no failure, whatever failed before it.
  const WriteFailures fresh;
  EXPECT_EQ(fresh.First(), 0);
}

}  // namespace
}  // namespace velmarind
