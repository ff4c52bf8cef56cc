#include "platform/instance_lock.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>

namespace velmarind {
namespace {

// The abstract address of name: a zero byte, then the name, no terminator.
socklen_t AbstractAddress(const std::string& name, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const size_t n = std::min(name.size(), sizeof addr.sun_path - 1);
  std::memcpy(addr.sun_path + 1, name.data(), n);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
}

// A non-blocking connection to the address, or -1 with the connect's errno
// in *err (0 when no socket could be made at all). A full queue of waiting
// starts (EAGAIN) means a listener that is there.
int Connect(const sockaddr_un& addr, socklen_t len, int* err) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    *err = 0;
    return -1;
  }
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), len);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    *err = errno;
    ::close(fd);
    return -1;
  }
  return fd;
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

// Whether the process listening on the address runs as this user. A name
// held without listening, or by another user, is not a copy of ours.
bool HeldByThisUser(const sockaddr_un& addr, socklen_t len) {
  int err = 0;
  const int fd = Connect(addr, len, &err);
  if (fd < 0) return err == EAGAIN || err == 0;  // 0: cannot ask, so the name is held as it says
  const std::optional<uid_t> uid = PeerUid(fd);
  ::close(fd);
  return !uid || *uid == ::geteuid();  // unknown: held as it says
}

// One line (without its line feed) read from a non-blocking socket within
// timeoutMs; nothing when the peer closed first, sent too much or was slow.
std::optional<std::string> ReadLine(int fd, int timeoutMs) {
  constexpr size_t kMaxLine = 64;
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
    const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

InstanceLock::~InstanceLock() {
  if (m_fd >= 0) ::close(m_fd);
}

std::string InstanceLock::SocketNameFor(std::string_view name) {
  return std::string(name) + "-" + std::to_string(::geteuid());
}

bool InstanceLock::Acquire(std::string_view name) {
  if (m_fd >= 0) return true;
  sockaddr_un addr;
  const socklen_t len = AbstractAddress(SocketNameFor(name), addr);
  // Not inherited by programs this one starts; a request that went away
  // before it was accepted never blocks the accept.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return true;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), len) == 0) {
    // Listening lets a later start ask who holds the name.
    if (::listen(fd, 16) == 0) {
      m_fd = fd;
    } else {
      ::close(fd);
    }
    return true;
  }
  const int err = errno;
  ::close(fd);
  if (err != EADDRINUSE) return true;
  return !HeldByThisUser(addr, len);
}

bool InstanceLock::AnswerRequest(const std::function<bool(std::string_view)>& handle, int timeoutMs) {
  if (m_fd < 0) return false;
  int fd;
  do {
    fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  bool handled = false;
  // Another user's process may reach the name; it has no say here.
  if (PeerIsThisUser(fd)) {
    if (const auto line = ReadLine(fd, timeoutMs)) {
      handled = handle && handle(*line);
      WriteAll(fd, handled ? "ok\n" : "unknown\n");
    }
  }
  ::close(fd);
  return handled;
}

InstanceLock::RequestOutcome InstanceLock::SendRequest(std::string_view name, std::string_view request, int timeoutMs) {
  sockaddr_un addr;
  const socklen_t len = AbstractAddress(SocketNameFor(name), addr);
  int err = 0;
  const int fd = Connect(addr, len, &err);
  // A full queue (EAGAIN) is a copy too busy to answer.
  if (fd < 0) return err == EAGAIN ? RequestOutcome::Refused : RequestOutcome::NoCopy;
  // A name held by another user's process is not this user's copy.
  if (!PeerIsThisUser(fd)) {
    ::close(fd);
    return RequestOutcome::NoCopy;
  }
  WriteAll(fd, std::string(request) + "\n");
  const std::optional<std::string> answer = ReadLine(fd, timeoutMs);
  ::close(fd);
  return answer && *answer == "ok" ? RequestOutcome::Done : RequestOutcome::Refused;
}

}  // namespace velmarind
