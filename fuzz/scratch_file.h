// The one file a fuzz target writes its input to, in memory where the
// machine has /dev/shm, named by the target and the process and removed
// when the process ends.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace velmarind::fuzz {

// name: the target's part of the file name, such as "profile-" or
// "picture-"; suffix: the file's ending, such as ".ini". Each target calls
// it with one name: the path is made at the first call.
inline const std::filesystem::path& ScratchFile(const char* name, const char* suffix = "") {
  static const std::filesystem::path file = [&] {
    const std::filesystem::path dir = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    return dir / ("velmarind-fuzz-" + std::string(name) + std::to_string(::getpid()) + suffix);
  }();
  static const bool cleanup = [] {
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove(file, ec);
    });
    return true;
  }();
  (void)cleanup;
  return file;
}

}  // namespace velmarind::fuzz
