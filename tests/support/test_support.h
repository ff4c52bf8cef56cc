// Helpers shared by the tests: a temporary folder that becomes the current
// directory (the program resolves every path against it) and file helpers.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/text.h"

namespace velmarind::testing {

// A fresh folder under the system temp folder, made the current directory
// for the object's life (the old one is restored), removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
  std::filesystem::path m_oldCwd;
};

void WriteBytes(const std::filesystem::path& p, std::string_view bytes);
std::string ReadBytes(const std::filesystem::path& p);
// BOM + UTF-16LE image of the text.
std::string Utf16LeWithBom(TextView text);

}  // namespace velmarind::testing
