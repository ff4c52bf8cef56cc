// Counting how often a file is read, as the kernel sees it: an inotify
// watch on the file's folder counts each close of the file that was opened
// without writing (kReads), or each read of its bytes (kByteReads). The
// program keeps no count of its own.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

namespace velmarind::testing {

class FileReads {
 public:
  enum What { kReads, kByteReads };
  // Counts the reads of file from now on; the folder must exist.
  explicit FileReads(const std::filesystem::path& file, What what = kReads)
      : m_name(file.filename().native()), m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    const uint32_t mask = what == kReads ? IN_CLOSE_NOWRITE : IN_ACCESS;
    if (m_fd >= 0 && ::inotify_add_watch(m_fd, file.parent_path().c_str(), mask) < 0) {
      ::close(m_fd);
      m_fd = -1;
    }
  }
  ~FileReads() {
    if (m_fd >= 0) ::close(m_fd);
  }
  FileReads(const FileReads&) = delete;
  FileReads& operator=(const FileReads&) = delete;

  bool Watching() const { return m_fd >= 0; }
  // The reads so far (each finished read: the file opened and closed again).
  int Count() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        inotify_event event;
        std::memcpy(&event, buffer + at, sizeof event);
        const char* name = buffer + at + static_cast<ssize_t>(sizeof event);
        if (event.len > 0 && m_name == name) ++m_count;
        at += static_cast<ssize_t>(sizeof event + event.len);
      }
    }
    return m_count;
  }

 private:
  std::string m_name;
  int m_fd;
  int m_count = 0;
};

}  // namespace velmarind::testing
