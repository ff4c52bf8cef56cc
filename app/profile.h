// Accessor of the settings file dat/Velmarind.ini, with the semantics of the
// classic profile functions: section and key names match without regard to
// case, blanks around names and values are trimmed, a read of an absent key
// gives the default, a write replaces one value (or adds the key or the
// section) and keeps every other byte of the file. Files are read as UTF-16
// with a byte-order mark, as UTF-8, or, when they are neither (a file saved
// by Chinese Windows tools in the ANSI code page), as GB18030; a write keeps
// the file's encoding and line ends; a new file is UTF-8. Every write goes
// through a temporary file and a rename.
//
// Files are read as UTF-16 with a byte-order mark, UTF-16 without one (told
// by its zero bytes), UTF-8 (a few stray bytes kept as they are), or, when
// the bytes read far better so, GB18030. Lines end at LF, CR LF or a lone
// CR; lines that are added take the file's own line end.
//
// The file is read once, at the first read, and kept in memory (its bytes,
// and where each key's value lies in them): the program's settings are not
// re-read while it runs. A write splices the file on disk as it is at that
// moment: the bytes kept, while the file is still the one last read or
// written (same inode, size and time), else the file read again; what is
// kept then follows the write.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <string>

#include "core/text.h"

namespace velmarind {

class CProfile {
 public:
  CProfile();
  explicit CProfile(std::filesystem::path file);
  virtual ~CProfile();
  CProfile(const CProfile& other);
  CProfile& operator=(const CProfile& other);

  void SetFile(const std::filesystem::path& file);
  const std::filesystem::path& File() const { return m_szFile; }

  // The value, or the default (without its trailing blanks) when the key
  // is absent; a whole value in matching single or double quotes loses
  // them. At most capacity - 1 characters are kept (capacity 0: unlimited),
  // never half a surrogate pair.
  Text GetString(TextView section, TextView key, TextView def, size_t capacity = 0) const;
  // The default when the key is absent; see ParseProfileInt for the reading.
  int32_t GetInt(TextView section, TextView key, int32_t def) const;
  // False when the write did not happen: no file name, a missing folder, a
  // read-only or unreadable file, a name or value that would not read
  // back the same (a line break in any of them, '=' in the key, a key
  // beginning with '[' or ';', an empty section or key), or a file with no
  // byte-order mark that is no real text and would read in another
  // encoding after the write.
  [[nodiscard]] bool WriteString(TextView section, TextView key, TextView value) const;
  [[nodiscard]] bool WriteInt(TextView section, TextView key, int32_t value) const;

  // Between these, writes change what is kept in memory only (each still
  // refused, false, as above), and EndBatch writes the file once: a large
  // settings file is written once at exit, not once per key. EndBatch is
  // false when that write failed; the file is then as it was.
  void BeginBatch() const;
  [[nodiscard]] bool EndBatch() const;

  // How many times the file has been read from disk (the tests).
  int DiskReads() const;

 private:
  struct Index;
  const Index& Loaded() const;
  // Before a write: the file on disk checked (a regular file this user may
  // write, or none yet) and what is kept brought up to it. 0, or the errno
  // the write is refused with; exists tells whether the file is there.
  int ImageForWrite(const std::filesystem::path& target, bool& exists) const;

  std::filesystem::path m_szFile;
  mutable std::unique_ptr<Index> m_index;  // null until the first read
  mutable int m_nDiskReads = 0;
  mutable bool m_batch = false;   // between BeginBatch and EndBatch
  mutable bool m_pending = false; // the batch changed what is kept
};

// The file's text as the profile reads it (the fuzzers).
Text DecodeProfileBytes(std::string_view bytes);
// Whether the profile reads these bytes as UTF-16 (with or without a
// byte-order mark).
bool ProfileBytesAreUtf16(std::string_view bytes);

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
