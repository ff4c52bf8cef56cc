// The single-instance lock: one running copy per user. A lock file is held
// with flock for the life of the process; the kernel drops the lock however
// the process ends, so a crashed copy never keeps later starts out.
#pragma once

#include <filesystem>
#include <string_view>

namespace velmarind {

class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Tries to take the lock called name. False only when another process
  // already holds it (another copy is running). Any other failure (no lock
  // file can be made, a foreign or odd file in its place) lets the start go
  // on as the first copy and gives true. Hold the object for the whole run.
  bool Acquire(std::string_view name = "Velmarind1");

  // True while this object holds the lock.
  bool Held() const { return m_fd >= 0; }

  // Where the lock called name lives: $XDG_RUNTIME_DIR/<name>.lock when that
  // folder is set and absolute, else <temp folder>/<name>-<uid>.lock.
  static std::filesystem::path LockPathFor(std::string_view name);

 private:
  int m_fd = -1;
};

}  // namespace velmarind
