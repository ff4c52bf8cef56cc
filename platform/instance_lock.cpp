#include "platform/instance_lock.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <algorithm>
#include <cstring>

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

// Whether the process listening on the address runs as this user. A name
// held without listening, or by another user, is not a copy of ours.
bool HeldByThisUser(const sockaddr_un& addr, socklen_t len) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return true;  // cannot ask: assume the name is held as it says
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), len);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    ::close(fd);
    // A full queue of waiting starts means a listener that is there.
    return err == EAGAIN;
  }
  ucred cred{};
  socklen_t credLen = sizeof cred;
  const bool known = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &credLen) == 0;
  ::close(fd);
  return !known || cred.uid == ::geteuid();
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
  // Not inherited by programs this one starts.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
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

}  // namespace velmarind
