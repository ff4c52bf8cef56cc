/*
 * Implements the shared test helpers: scoped objects that undo their change on destruction, a
 * runner that drops root rights in a child process, and functions that build or move raw file
 * bytes. The child hands back its result through its exit code alone, which the parent turns into
 * an answer, a reason to skip or a test failure.
 */
#include "support/test_support.h"

#include "core/codec.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace velmarind::testing {

namespace {
// The child's exit code when it could not give up its rights.
constexpr int kCannotDrop = 77;
}  // namespace

// The process id separates test programs running side by side, the counter separates folders
// within one process, and the random number guards against leftovers under a reused process id.
TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  m_path = std::filesystem::temp_directory_path() /
           ("velmarind-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
            std::to_string(rd()));
  std::filesystem::create_directories(m_path);
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : m_name(name) {
  // Copied before the change, since setenv may invalidate the pointer from getenv. An unset
  // variable leaves m_old empty, which makes the destructor unset it again.
  if (const char* old = std::getenv(name)) m_old = old;
  if (value) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (m_old) {
    ::setenv(m_name.c_str(), m_old->c_str(), 1);
  } else {
    ::unsetenv(m_name.c_str());
  }
}

// Without root, fn runs in this process; as root it runs in a forked child, so changes it makes to
// captured variables are lost and only its bool comes back.
UnprivilegedRun RunUnprivileged(const std::function<bool()>& fn) {
  if (::geteuid() != 0) return {true, fn(), {}};
  const pid_t pid = ::fork();
  if (pid < 0) return {false, false, std::string("cannot fork: ") + std::strerror(errno)};
  if (pid == 0) {
    // Groups go before the user id, because after setuid the process may no longer change them.
    // _exit skips the exit handlers and buffer flushes inherited from the parent.
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(kCannotDrop);
    ::_exit(fn() ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return {false, false, std::string("cannot wait for the run: ") + std::strerror(errno)};
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotDrop) {
    return {false, false, "cannot drop root rights to user 65534 here"};
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
    ADD_FAILURE() << "the unprivileged run died (wait status " << status << ")";
    return {true, false, {}};
  }
  return {true, WEXITSTATUS(status) == 0, {}};
}

void WriteBytes(const std::filesystem::path& p, std::string_view bytes) {
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadBytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::string Utf16LeWithBom(TextView text) { return ToUtf16Bytes(text, ByteOrder::kLittleEndian, true); }

// Numbers must lie in 1 to count, since slot 0 holds the count. With count 3 and {2} the result is
// 16 bytes, little-endian: byte 0 is 3, byte 8 is 1.
std::string ProgressWith(int32_t count, const std::set<int32_t>& mastered) {
  std::string bytes(4 * (static_cast<size_t>(count) + 1), '\0');
  auto put = [&bytes](size_t slot, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (size_t i = 0; i < 4; ++i) bytes[4 * slot + i] = static_cast<char>((u >> (8 * i)) & 0xff);
  };
  put(0, count);
  for (int32_t n : mastered) put(static_cast<size_t>(n), 1);
  return bytes;
}

}  // namespace velmarind::testing
