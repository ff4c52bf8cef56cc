#include "platform/instance_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace velmarind {
namespace {

constexpr size_t kMaxLine = 64;
// Connections of this user kept waiting for their line at once.
constexpr size_t kMaxPending = 32;
constexpr auto kLineTime = std::chrono::seconds(1);

std::string Uid() { return std::to_string(::geteuid()); }

std::string HostName() {
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0 || host[0] == 0) return "localhost";
  std::string name(host);
  std::replace(name.begin(), name.end(), '/', '_');
  return name;
}

// A folder nobody else can rename or replace what it holds: owned by this
// user or root, and open to others' writes only with the sticky bit.
bool SafeParent(const std::filesystem::path& parent) {
  struct stat st {};
  if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (st.st_uid != ::geteuid() && st.st_uid != 0) return false;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0;
}

// The folder opened when it is a real folder of this user that only this
// user may use, in a safe parent; else -1.
int OpenPrivateFolder(const std::filesystem::path& folder) {
  if (!SafeParent(folder.parent_path())) return -1;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & (S_IRWXG | S_IRWXO)) != 0 || (st.st_mode & S_IRWXU) != S_IRWXU) {
    ::close(fd);
    return -1;
  }
  return fd;
}

socklen_t PathAddress(const std::filesystem::path& path, sockaddr_un& addr, bool* fits) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const std::string& s = path.native();
  *fits = s.size() < sizeof addr.sun_path;
  if (!*fits) return 0;
  std::memcpy(addr.sun_path, s.data(), s.size());
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + s.size() + 1);
}

// The user the process at the other end of a connected socket runs as;
// nothing when the kernel does not say.
std::optional<uid_t> PeerUid(int fd) {
  ucred cred{};
  socklen_t credLen = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &credLen) != 0) return std::nullopt;
  return cred.uid;
}

bool PeerIsThisUser(int fd) { return PeerUid(fd) == ::geteuid(); }

// One line (without its line feed) read from a non-blocking socket within
// timeoutMs; nothing when the peer closed first, sent too much or was slow.
std::optional<std::string> ReadLine(int fd, int timeoutMs) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    char buf[kMaxLine];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      line.append(buf, static_cast<size_t>(n));
      if (const size_t nl = line.find('\n'); nl != std::string::npos) return line.substr(0, nl);
      if (line.size() > kMaxLine) return std::nullopt;
      continue;
    }
    if (n == 0) return std::nullopt;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return std::nullopt;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(left.count()));
  }
}

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

std::filesystem::path LockPlaces::DefaultHomeCache() {
  const passwd* pw = ::getpwuid(::geteuid());
  if (pw == nullptr || pw->pw_dir == nullptr || pw->pw_dir[0] != '/') return {};
  return std::filesystem::path(pw->pw_dir) / ".cache";
}

std::vector<std::filesystem::path> InstanceLock::TrustedFolders(const LockPlaces& places, bool make) {
  std::vector<std::filesystem::path> trusted;
  auto consider = [&](const std::filesystem::path& folder, bool ours) {
    if (folder.empty() || !folder.is_absolute()) return;
    if (make && ours) {
      // The cache folder of a new account may be missing too.
      if (folder.parent_path() == places.homeCache) ::mkdir(places.homeCache.c_str(), 0700);
      ::mkdir(folder.c_str(), 0700);
    }
    const int fd = OpenPrivateFolder(folder);
    if (fd < 0) return;
    ::close(fd);
    trusted.push_back(folder);
  };
  consider(places.runtimeRoot / Uid(), false);
  consider(places.tempRoot / ("velmarind-" + Uid()), true);
  if (!places.homeCache.empty()) consider(places.homeCache / ("velmarind-" + HostName()), true);
  return trusted;
}

InstanceLock::InstanceLock(LockPlaces places) : m_places(std::move(places)) {}

InstanceLock::~InstanceLock() {
  while (!m_pending.empty()) Drop(m_pending.size() - 1);
  if (m_epoll >= 0) ::close(m_epoll);
  if (m_listen >= 0) ::close(m_listen);
  for (const int fd : m_locks) ::close(fd);
}

bool InstanceLock::Acquire(std::string_view name) {
  if (Held()) return true;
  const std::string lockName = std::string(name) + ".lock";
  for (const std::filesystem::path& folder : TrustedFolders(m_places, true)) {
    // Opened through the folder checked, so that nothing can be swapped in
    // between; no link is followed.
    const int dir = OpenPrivateFolder(folder);
    if (dir < 0) continue;
    const int fd = ::openat(dir, lockName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    ::close(dir);
    if (fd < 0) continue;
    int rc;
    do {
      rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      const bool held = errno == EWOULDBLOCK;
      ::close(fd);
      if (!held) continue;
      // Another copy of this user: nothing of this one is kept.
      for (const int lock : m_locks) ::close(lock);
      m_locks.clear();
      m_folders.clear();
      return false;
    }
    m_locks.push_back(fd);
    m_folders.push_back(folder);
  }
  if (m_folders.empty()) return true;

  // The request socket; a socket a killed copy left is ours to replace,
  // now that the lock is held.
  const std::filesystem::path socketPath = m_folders.front() / (std::string(name) + ".socket");
  sockaddr_un addr;
  bool fits = false;
  const socklen_t len = PathAddress(socketPath, addr, &fits);
  if (!fits) return true;
  ::unlink(socketPath.c_str());
  // Not inherited by programs this one starts; a request that went away
  // before it was accepted never blocks the accept.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return true;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), len) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return true;
  }
  const int ep = ::epoll_create1(EPOLL_CLOEXEC);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = fd;
  if (ep < 0 || ::epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev) != 0) {
    if (ep >= 0) ::close(ep);
    ::close(fd);
    return true;
  }
  m_listen = fd;
  m_epoll = ep;
  return true;
}

void InstanceLock::Drop(size_t index) {
  ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, m_pending[index].fd, nullptr);
  ::close(m_pending[index].fd);
  m_pending.erase(m_pending.begin() + static_cast<std::ptrdiff_t>(index));
}

int InstanceLock::AnswerRequest(const std::function<bool(std::string_view)>& handle) {
  if (m_listen < 0) return 0;
  const auto now = std::chrono::steady_clock::now();
  // Every connection waiting, taken at once.
  for (;;) {
    const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;
    }
    // Another user's process has no say here.
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP;
    ev.data.fd = fd;
    if (!PeerIsThisUser(fd) || ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev) != 0) {
      ::close(fd);
      continue;
    }
    if (m_pending.size() >= kMaxPending) Drop(0);
    m_pending.push_back({fd, {}, now + kLineTime});
  }
  // What each has sent so far; none is waited for.
  int handled = 0;
  for (size_t i = 0; i < m_pending.size();) {
    Pending& p = m_pending[i];
    bool done = false;
    for (;;) {
      char buf[kMaxLine];
      const ssize_t n = ::read(p.fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        done = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
      }
      p.line.append(buf, static_cast<size_t>(n));
      if (const size_t nl = p.line.find('\n'); nl != std::string::npos) {
        const bool ok = handle && handle(std::string_view(p.line).substr(0, nl));
        if (ok) ++handled;
        WriteAll(p.fd, ok ? "ok\n" : "unknown\n");
        done = true;
        break;
      }
      if (p.line.size() > kMaxLine) {
        done = true;
        break;
      }
    }
    if (done || p.deadline <= now) {
      Drop(i);
    } else {
      ++i;
    }
  }
  return handled;
}

InstanceLock::RequestOutcome InstanceLock::SendRequest(std::string_view name, std::string_view request, int timeoutMs,
                                                       const LockPlaces& places) {
  for (const std::filesystem::path& folder : TrustedFolders(places, false)) {
    sockaddr_un addr;
    bool fits = false;
    const socklen_t len = PathAddress(folder / (std::string(name) + ".socket"), addr, &fits);
    if (!fits) continue;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return RequestOutcome::NoCopy;
    int rc;
    do {
      rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), len);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      const int err = errno;
      ::close(fd);
      // A full queue is a copy too busy to answer.
      if (err == EAGAIN) return RequestOutcome::Refused;
      continue;  // none listens here (a copy that was killed, or one that holds another folder)
    }
    // Only this user can reach the folder; checked all the same.
    if (!PeerIsThisUser(fd)) {
      ::close(fd);
      continue;
    }
    WriteAll(fd, std::string(request) + "\n");
    const std::optional<std::string> answer = ReadLine(fd, timeoutMs);
    ::close(fd);
    return answer && *answer == "ok" ? RequestOutcome::Done : RequestOutcome::Refused;
  }
  return RequestOutcome::NoCopy;
}

}  // namespace velmarind
