#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace velmarind {

InstanceLock::~InstanceLock() {
  if (m_fd >= 0) ::close(m_fd);
}

std::filesystem::path InstanceLock::LockPathFor(std::string_view name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    return std::filesystem::path(runtime) / (std::string(name) + ".lock");
  }
  std::error_code ec;
  std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (ec || temp.empty()) temp = "/tmp";
  return temp / (std::string(name) + "-" + std::to_string(::getuid()) + ".lock");
}

bool InstanceLock::Acquire(std::string_view name) {
  if (m_fd >= 0) return true;
  const std::filesystem::path path = LockPathFor(name);
  // No symlinks followed, private to the user, not inherited by programs
  // this one starts.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return true;
  struct stat st {};
  // A file of another user (in a shared temp folder) could be held by that
  // user to keep us out: it is not ours to honour.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    return true;
  }
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    ::close(fd);
    return err != EWOULDBLOCK;
  }
  m_fd = fd;
  return true;
}

}  // namespace velmarind
