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

  // The value, or the default (without its trailing blanks) when the key
  // is absent; a whole value in matching single or double quotes loses
  // them. At most capacity - 1 characters are kept (capacity 0: unlimited),
  // never half a surrogate pair.
  Text GetString(TextView section, TextView key, TextView def, size_t capacity = 0) const;
  // The default when the key is absent; see ParseProfileInt for the reading.
  int32_t GetInt(TextView section, TextView key, int32_t def) const;
  // False when the write did not happen: no file name, a missing folder, a
  // read-only or unreadable file, or a name or value that would not read
  // back the same (a line break in any of them, '=' in the key, a key
  // beginning with '[' or ';', an empty section or key).
  bool WriteString(TextView section, TextView key, TextView value) const;
  bool WriteInt(TextView section, TextView key, int32_t value) const;

 private:
  std::filesystem::path m_szFile;
};

// How a profile value reads as an integer, as the classic profile-integer
// read does: leading blanks skipped, an optional '+' or '-', then "0x" (or
// "0X") and hexadecimal digits, or decimal digits, up to the first other
// character; no digits (an empty value too) gives 0. The value wraps modulo
// 2^32 and is then taken as signed.
int32_t ParseProfileInt(TextView value);

// The settings file of a working folder: the folder's text followed by
// "/dat/Velmarind.ini", joined as plain text. For the root folder "/" this
// gives "//dat/Velmarind.ini", which still names /dat/Velmarind.ini.
std::filesystem::path SettingsPathFor(const std::filesystem::path& workingFolder);

// The folder part of an executable's path: the text up to and including
// its last '/'; empty when there is none.
std::filesystem::path WorkingFolderFromExe(const std::filesystem::path& exePath);

}  // namespace velmarind
