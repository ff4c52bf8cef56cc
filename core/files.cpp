#include "core/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <system_error>

namespace velmarind {

namespace {

// The innermost WriteFailures of this thread.
thread_local WriteFailures* t_failures = nullptr;
std::atomic<WriteStep> g_faultStep{WriteStep::kNone};
std::atomic<int> g_faultErrno{0};
std::atomic<FileFailureLog> g_failureLog{nullptr};

// Tells the failure log, errno kept.
void TellFailure(FileAction action, const std::filesystem::path& path, int error) {
  const FileFailureLog log = g_failureLog.load();
  if (log == nullptr) return;
  const int saved = errno;
  log(action, path, error);
  errno = saved;
}

// True (errno set) when the tests asked this step to fail.
bool Faulted(WriteStep step) {
  if (g_faultStep.load() != step) return false;
  errno = g_faultErrno.load();
  return true;
}

bool WriteAll(int fd, std::string_view bytes, off_t offset, bool positioned) {
  size_t done = 0;
  while (done < bytes.size()) {
    if (Faulted(WriteStep::kWrite)) return false;
    ssize_t n = positioned ? ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                      offset + static_cast<off_t>(done))
                           : ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool Sync(int fd) {
  if (Faulted(WriteStep::kFsync)) return false;
  return ::fsync(fd) == 0;
}

void SyncFolderOf(const std::filesystem::path& path) {
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

// Writes an existing regular file in place: the new bytes from its start,
// then cut to their length (so a failed write never shortens the file).
bool WriteInPlace(const std::filesystem::path& target, std::string_view bytes, bool truncate) {
  if (Faulted(WriteStep::kOpenInPlace)) return false;
  int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok && (st.st_mode & 0222) == 0) {
    errno = EACCES;  // made read-only by its user (root could still open it)
    ok = false;
  }
  // Room for what grows is taken before the first byte changes: a full disk
  // then fails the write and leaves the file whole.
  if (ok && static_cast<off_t>(bytes.size()) > st.st_size) {
    const int err = ::posix_fallocate(fd, 0, static_cast<off_t>(bytes.size()));
    if (err != 0) {
      errno = err;
      ok = false;
    }
  }
  if (ok) ok = WriteAll(fd, bytes, 0, true);
  if (ok && truncate) ok = ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
  if (ok) ok = Sync(fd);
  const int err = errno;
  if (::close(fd) != 0 && ok) return false;
  errno = err;
  return ok;
}

}  // namespace

WriteFailures::WriteFailures() : m_outer(t_failures) { t_failures = this; }

WriteFailures::~WriteFailures() { t_failures = m_outer; }

void NoteWriteFailure(int error, const std::filesystem::path& path) {
  if (error == 0) error = EIO;
  for (WriteFailures* f = t_failures; f != nullptr; f = f->m_outer) {
    if (f->m_first == 0) f->m_first = error;
  }
  TellFailure(FileAction::kWrite, path, error);
}

void SetFileFailureLog(FileFailureLog log) { g_failureLog.store(log); }

void SetWriteFault(WriteStep step, int error) {
  g_faultErrno.store(error);
  g_faultStep.store(step);
}

int OpenRegularFileForReading(const std::filesystem::path& path) {
  // O_NONBLOCK: opening a FIFO without a writer would wait for one forever.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

namespace {

// Up to limit bytes of an open file, from its start; with growth, what it
// grew by while read too (still up to limit).
std::string ReadOpenFile(int fd, uint64_t size, uint64_t limit, bool growth) {
  std::string data;
  data.resize(static_cast<size_t>(std::min(size, limit)));
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::read(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // The file may have shrunk meanwhile.
  data.resize(done);
  char buf[4096];
  while (growth && data.size() < limit) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buf, limit - data.size()));
    ssize_t n = ::read(fd, buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  return data;
}

// Reads path: whole, as long as it was when opened, and refused (EFBIG)
// when longer than limit; or its head up to limit, what it grew by while
// read included.
std::optional<std::string> ReadBounded(const std::filesystem::path& path, uint64_t limit, bool whole,
                                       uint64_t* fileSize) {
  int fd = OpenRegularFileForReading(path);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (fileSize) *fileSize = size;
  if (whole && size > limit) {
    ::close(fd);
    errno = EFBIG;
    return std::nullopt;
  }
  std::string data = ReadOpenFile(fd, size, whole ? size : limit, !whole);
  ::close(fd);
  if (fileSize && data.size() > *fileSize) *fileSize = data.size();
  return data;
}

}  // namespace

std::optional<std::string> ReadFileHead(const std::filesystem::path& path, uint64_t maxBytes,
                                        uint64_t* fileSize) {
  return ReadBounded(path, std::min(maxBytes, kMaxFileBytes), false, fileSize);
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, uint64_t maxBytes) {
  return ReadBounded(path, std::min(maxBytes, kMaxFileBytes), true, nullptr);
}

std::filesystem::path WriteTargetOf(const std::filesystem::path& path) {
  std::filesystem::path p = path;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::error_code ec;
    std::filesystem::path next = std::filesystem::read_symlink(p, ec);
    if (ec) return path;
    if (next.is_relative()) next = p.parent_path() / next;
    p = next;
  }
  return path;  // a loop: the write fails on the link itself
}

namespace {

// The temporary file beside the target gets what write puts into it; bytes
// (when given) serve the in-place write of a target whose folder admits no
// temporary file.
bool TryWriteAtomically(const std::filesystem::path& path, const std::string_view* bytes,
                        const std::function<bool(int fd)>& write) {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path target = WriteTargetOf(path);
  struct stat old {};
  // A link still here is a loop or a chain too long to follow: never replace it.
  if (::lstat(target.c_str(), &old) == 0 && S_ISLNK(old.st_mode)) {
    errno = ELOOP;
    return false;
  }
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) {
    errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  // A file its user made read-only stays as it is.
  if (exists && IsReadOnlyFile(target)) {
    errno = EACCES;
    return false;
  }

  std::filesystem::path tmp = target;
  tmp += ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
  int fd = -1;
  if (!Faulted(WriteStep::kOpenTemporary)) {
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  }
  if (fd < 0) {
    // No temporary file beside the target because of the folder (one the
    // user may not write, a name too long for the suffix): an existing file
    // the user may write is updated in place rather than not at all. Never
    // on a full disk (no block or no inode left): the in-place write would
    // fail too, and its first bytes would already be written.
    const int err = errno;
    if (bytes != nullptr && exists && (err == EACCES || err == EPERM || err == ENAMETOOLONG)) {
      return WriteInPlace(target, *bytes, true);
    }
    errno = err;
    return false;
  }
  bool ok = true;
  if (exists) ::fchmod(fd, old.st_mode & 07777);
  ok = write(fd);
  if (ok) ok = Sync(fd);
  const int writeErr = errno;
  if (::close(fd) != 0) {
    ok = false;
  } else if (!ok) {
    errno = writeErr;
  }
  if (ok) {
    if (Faulted(WriteStep::kRename) || std::rename(tmp.c_str(), target.c_str()) != 0) ok = false;
  }
  if (!ok) {
    const int err = errno;
    ::unlink(tmp.c_str());
    errno = err;
    return false;
  }
  // Make the rename itself durable.
  SyncFolderOf(target);
  return true;
}

// The failure of a write, noted for the message and the log, errno kept.
bool Noted(bool ok, const std::filesystem::path& path) {
  if (!ok) {
    const int err = errno;
    NoteWriteFailure(err, path);
    errno = err;
  }
  return ok;
}

}  // namespace

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  return Noted(TryWriteAtomically(path, &bytes, [&](int fd) { return WriteAll(fd, bytes, 0, false); }), path);
}

bool WriteFileAtomicallyInPieces(const std::filesystem::path& path, const PieceProducer& produce) {
  bool refused = false;  // the producer gave up: no write failed
  const bool ok = TryWriteAtomically(path, nullptr, [&](int fd) {
    bool writeFailed = false;
    const bool made = produce([&](std::string_view piece) {
      writeFailed = !WriteAll(fd, piece, 0, false);
      return !writeFailed;
    });
    refused = !made && !writeFailed;
    return made;
  });
  if (refused) return false;
  return Noted(ok, path);
}

bool OverwriteFileHead(const std::filesystem::path& path, std::string_view bytes) {
  return Noted(WriteInPlace(WriteTargetOf(path), bytes, false), path);
}

bool IsOwnTemporaryName(std::string_view name, long* pid) {
  const size_t at = name.rfind(".tmp");
  if (at == std::string_view::npos || at == 0) return false;
  std::string_view rest = name.substr(at + 4);
  const size_t under = rest.find('_');
  if (under == std::string_view::npos || under == 0 || under + 1 == rest.size()) return false;
  const std::string_view digits1 = rest.substr(0, under);
  const std::string_view digits2 = rest.substr(under + 1);
  auto allDigits = [](std::string_view s) {
    return s.size() <= 10 && s.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (!allDigits(digits1) || !allDigits(digits2)) return false;
  if (pid) *pid = std::stol(std::string(digits1));
  return true;
}

bool IsReadOnlyFile(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  return (st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0;
}

int RemoveStaleTemporaryFiles(const std::filesystem::path& folder,
                              const std::function<bool(std::string_view)>& ours) {
  int removed = 0;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return 0;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    long pid = 0;
    const std::string name = it->path().filename().native();
    if (!IsOwnTemporaryName(name, &pid) || !ours(std::string_view(name).substr(0, name.rfind(".tmp")))) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // Another running process (the word-list tool, say) may be writing it.
    if (pid > 0 && pid != ::getpid() && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) continue;
    if (::unlink(it->path().c_str()) == 0) {
      ++removed;
    } else {
      TellFailure(FileAction::kRemove, it->path(), errno);
    }
  }
  return removed;
}

std::filesystem::path ExecutablePath() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : p;
}

}  // namespace velmarind
