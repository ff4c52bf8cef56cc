// The single-instance lock: one running copy per user. The lock is a Unix
// socket in the abstract namespace, named after the lock's name and the
// user id, held (listening) for the life of the process. It depends on the
// user alone, not on the environment the copy was started with (a login,
// cron, su, a bare X session), and the kernel releases it however the
// process ends, so a crashed copy never keeps later starts out.
//
// The same socket carries requests to the running copy (velmarind --toggle,
// --show): one line from a process of the same user, answered with one
// line. A peer of another user is neither listened to nor believed.
#pragma once

#include <functional>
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
  // The listening socket while the lock is held (for an event loop to watch
  // for requests), else -1.
  int ListeningFd() const { return m_fd; }

  // Answers one waiting request, if any: reads its one line (at most
  // timeoutMs for it to arrive) and, when the peer runs as this user, hands
  // it to handle, whose result decides the answer ("ok" or "unknown"). A
  // peer of another user is closed unread. False when nothing was handled.
  bool AnswerRequest(const std::function<bool(std::string_view request)>& handle, int timeoutMs = 1000);

  // The socket's abstract name (without the leading zero byte):
  // "<name>-<user id>".
  static std::string SocketNameFor(std::string_view name);

  enum class RequestOutcome {
    Done,      // the running copy did what was asked
    NoCopy,    // no copy of this user holds the lock
    Refused,   // a copy holds it but did not answer "ok" in time
  };
  // Sends one request line to the copy of this user that holds the lock
  // called name, and waits (at most timeoutMs) for its answer.
  static RequestOutcome SendRequest(std::string_view name, std::string_view request, int timeoutMs = 5000);

 private:
  int m_fd = -1;
};

}  // namespace velmarind
