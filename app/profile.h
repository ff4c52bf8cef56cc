// Accessor of the settings file dat/Velmarind.ini, with the semantics of the
// classic profile functions: section and key names match without regard to
// case, blanks around names and values are trimmed, a read of an absent key
// gives the default, a write replaces one value (or adds the key or the
// section) and keeps every other byte of the file. Files are read as UTF-16LE
// with a byte-order mark or as UTF-8; a write keeps the file's encoding and
// line ends; a new file is UTF-8. Every write goes through a temporary file
// and a rename.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/text.h"

namespace velmarind {

class CProfile {
 public:
  CProfile() = default;
  explicit CProfile(std::filesystem::path file) : m_szFile(std::move(file)) {}
  virtual ~CProfile() = default;

  void SetFile(const std::filesystem::path& file) { m_szFile = file; }
  const std::filesystem::path& File() const { return m_szFile; }

  // The value, or the default when the key is absent; at most capacity - 1
  // characters are kept (capacity 0: unlimited).
  Text GetString(TextView section, TextView key, TextView def, size_t capacity = 0) const;
  // The default when the key is absent; see ParseProfileInt for the reading.
  int32_t GetInt(TextView section, TextView key, int32_t def) const;
  bool WriteString(TextView section, TextView key, TextView value) const;
  bool WriteInt(TextView section, TextView key, int32_t value) const;

 private:
  std::filesystem::path m_szFile;
};

// How a profile value reads as an integer: leading blanks skipped, an
// optional sign, decimal digits up to the first other character; no digits
// gives 0. Values beyond 32 bits wrap like the unsigned reading does.
int32_t ParseProfileInt(TextView value);

}  // namespace velmarind
