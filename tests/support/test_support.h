// Helpers shared by the tests: a temporary folder for the files a test makes
// and file helpers.
#pragma once

#include <filesystem>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/text.h"

namespace velmarind::testing {

// A fresh folder under the system temp folder, removed afterwards. The
// current directory stays where it is: code under test is handed its paths.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

// Makes folder the process's current directory for the object's life; the
// old one is restored afterwards. Only for tests about the current directory.
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::filesystem::path& folder) : m_old(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~ScopedCurrentDir() {
    std::error_code ec;
    std::filesystem::current_path(m_old, ec);
  }
  ScopedCurrentDir(const ScopedCurrentDir&) = delete;
  ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

 private:
  std::filesystem::path m_old;
};

// Sets (or, with nullptr, unsets) an environment variable for the life of
// the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string m_name;
  std::optional<std::string> m_old;
};

// What a function run without root rights gave back.
struct UnprivilegedRun {
  bool ran = false;     // false: the rights could not be dropped, see why
  bool answer = false;  // what the function returned
  std::string why;
};

// Runs fn without root rights when the tests run as root (root ignores file
// and folder permissions), so that "no rights" can be seen either way. A run
// that dies adds a test failure. Use it through RUN_UNPRIVILEGED_OR_SKIP, so
// that a test which cannot drop its rights is skipped, never passed.
UnprivilegedRun RunUnprivileged(const std::function<bool()>& fn);

void WriteBytes(const std::filesystem::path& p, std::string_view bytes);
std::string ReadBytes(const std::filesystem::path& p);
// BOM + UTF-16LE image of the text.
std::string Utf16LeWithBom(TextView text);
// A progress file: slot 0 the count, then one 32-bit flag per number, set
// for the numbers given.
std::string ProgressWith(int32_t count, const std::set<int32_t>& mastered);

}  // namespace velmarind::testing

// In a test body: runs fn without root rights and puts its answer into a new
// bool named var; skips the test, with the reason, when that cannot be done.
#define RUN_UNPRIVILEGED_OR_SKIP(var, ...)                                         \
  bool var = false;                                                                \
  if (const ::velmarind::testing::UnprivilegedRun var##_run =                      \
          ::velmarind::testing::RunUnprivileged(__VA_ARGS__);                      \
      !var##_run.ran) {                                                            \
    GTEST_SKIP() << var##_run.why;                                                 \
  } else {                                                                         \
    var = var##_run.answer;                                                        \
  }
