// The single-instance lock: one running copy per user. The lock is a file
// lock (flock) on "<name>.lock" in each of the user's private folders that
// can be trusted: the system's runtime folder of the user
// (/run/user/<uid>), a folder of the program's own in /tmp
// (/tmp/velmarind-<uid>) and one in the user's home folder
// (~/.cache/velmarind-<host>, the home taken from the password database).
// All three depend on the user alone, not on the environment the copy was
// started with (a login, cron, su, a bare X session), and the kernel
// releases a file lock however the process ends, so a crashed copy never
// keeps later starts out.
//
// A folder is trusted only when it is a real folder (no link) of this user
// that nobody else may enter, in a parent that nobody else can rename it
// out of. Another user can make a folder under the expected name first, but
// it is then not trusted and not used; he can never take a lock in a
// folder of this user. Every copy locks every trusted folder it finds, so
// two copies that agree on any one folder never run side by side.
//
// Requests to the running copy (velmarind --toggle, --show) go through the
// socket "<name>.socket" in the first folder the copy locked: one line from
// a process of the same user, answered with one line. A peer of another
// user is neither listened to nor believed.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmarind {

// Where the lock folders are looked for. The defaults are the system's; the
// tests put all three in a folder of their own.
struct LockPlaces {
  // <runtimeRoot>/<uid>: made by the system at log-on, never by the program.
  std::filesystem::path runtimeRoot = "/run/user";
  // <tempRoot>/velmarind-<uid>, made when missing.
  std::filesystem::path tempRoot = "/tmp";
  // <homeCache>/velmarind-<host name>, made when missing; empty: none.
  std::filesystem::path homeCache = DefaultHomeCache();

  // <home>/.cache, the home folder of this user in the password database;
  // empty when it has none.
  static std::filesystem::path DefaultHomeCache();
};

class InstanceLock {
 public:
  explicit InstanceLock(LockPlaces places = {});
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Tries to take the lock called name. False only when a process of the
  // same user already holds it in one of the folders (another copy is
  // running). When no folder can be trusted at all the start goes on
  // unlocked and gives true. Hold the object for the whole run.
  bool Acquire(std::string_view name = "Velmarind1");

  // True while this object holds the lock in at least one folder.
  bool Held() const { return !m_locks.empty(); }
  // The folders this object holds the lock in, first the one whose socket
  // takes the requests.
  const std::vector<std::filesystem::path>& Folders() const { return m_folders; }
  // A descriptor that turns readable when a request waits (for an event
  // loop to watch, then call AnswerRequest), else -1.
  int RequestFd() const { return m_epoll; }

  // Serves what the requests have sent so far, never waiting: takes the
  // waiting connections, reads what arrived and, for every whole line from
  // a peer of this user, hands it to handle, whose result decides the
  // answer ("ok" or "unknown"). A peer of another user is closed unread; a
  // peer that has not sent its line within a second, sends too much, or is
  // one too many of those still waiting (the oldest goes) is dropped. The
  // number of requests handled (answered "ok").
  int AnswerRequest(const std::function<bool(std::string_view request)>& handle);

  // The folders the lock is looked for in, in order, those that can be
  // trusted now; make: the program's own are made when missing.
  static std::vector<std::filesystem::path> TrustedFolders(const LockPlaces& places, bool make);

  enum class RequestOutcome {
    Done,      // the running copy did what was asked
    NoCopy,    // no copy of this user holds the lock
    Refused,   // a copy holds it but did not answer "ok" in time
  };
  // Sends one request line to the copy of this user that holds the lock
  // called name, and waits (at most timeoutMs) for its answer.
  static RequestOutcome SendRequest(std::string_view name, std::string_view request, int timeoutMs = 5000,
                                    const LockPlaces& places = {});

 private:
  // A connection of this user whose line has not all come yet.
  struct Pending {
    int fd;
    std::string line;
    std::chrono::steady_clock::time_point deadline;
  };
  void Drop(size_t index);

  LockPlaces m_places;
  std::vector<int> m_locks;
  std::vector<std::filesystem::path> m_folders;
  int m_listen = -1;
  int m_epoll = -1;
  std::vector<Pending> m_pending;
};

}  // namespace velmarind
