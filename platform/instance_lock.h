// The single-instance lock: one running copy per user. The lock is a Unix
// socket in the abstract namespace, named after the lock's name and the
// user id, held (listening) for the life of the process. It depends on the
// user alone, not on the environment the copy was started with (a login,
// cron, su, a bare X session), and the kernel releases it however the
// process ends, so a crashed copy never keeps later starts out.
#pragma once

#include <string>
#include <string_view>

namespace velmarind {

class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Tries to take the lock called name. False only when a process of the
  // same user already holds it (another copy is running). Any other outcome
  // (no socket can be made, the name taken by a process of another user,
  // which is not ours to honour) lets the start go on as the first copy and
  // gives true. Hold the object for the whole run.
  bool Acquire(std::string_view name = "Velmarind1");

  // True while this object holds the lock.
  bool Held() const { return m_fd >= 0; }

  // The socket's abstract name (without the leading zero byte):
  // "<name>-<user id>".
  static std::string SocketNameFor(std::string_view name);

 private:
  int m_fd = -1;
};

}  // namespace velmarind
