// The program folder: where the settings file, the word files and the
// progress files live, and where the window pictures are looked for. Every
// data path of the program is resolved against one ProgramFolder, handed to
// the code that opens the files; nothing depends on the process's current
// directory.
//
// Two modes:
//  - portable: the executable's folder holds a dat/ folder that this user may
//    write. Everything stays beside the executable.
//  - per user: otherwise (an installed copy, e.g. /usr/bin/velmarind). The
//    folder is $XDG_DATA_HOME/velmarind (default ~/.local/share/velmarind),
//    made and filled at the first start from the shipped data: the settings
//    file and the word files are copied; the pictures are read from the
//    user's own bkpic/, typepic/ and kpic/ when they exist, else from the
//    shipped ones. Nothing is ever written to the shipped data.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velmarind {

struct ProgramFolder {
  // Settings, word files and progress: <root>/dat. Empty: the current
  // directory (tests that work in a temporary folder).
  std::filesystem::path root;
  // Per-user mode: the read-only data the folder was filled from
  // (<prefix>/share/velmarind, or a read-only portable folder). Empty in
  // portable mode.
  std::filesystem::path shipped;

  bool PerUser() const { return !shipped.empty(); }
  // <root>/dat
  std::filesystem::path Dat() const;
  // <root>/dat/<name>: a word file named in the level list.
  std::filesystem::path DatFile(const std::filesystem::path& name) const;
  // A picture folder ("bkpic", "typepic", "kpic"): <root>/<name> when it is a
  // folder, else (per-user mode) <shipped>/<name>.
  std::filesystem::path PictureFolder(std::string_view name) const;
};

// The folder that holds the executable (absolute, no trailing '/' except for
// the root folder).
std::filesystem::path ExecutableFolder(const std::filesystem::path& exe);

// Whether <folder>/dat is a folder that this process may write and enter.
bool HasWritableDat(const std::filesystem::path& folder);

// $XDG_DATA_HOME when it is absolute, else $HOME/.local/share (the home
// folder from the password database when HOME is unset). Empty when no home
// folder can be found.
std::filesystem::path UserDataHome();
// $XDG_CONFIG_HOME when it is absolute, else $HOME/.config; empty as above.
std::filesystem::path UserConfigHome();
// Makes a folder and its missing parents, each new one readable by this
// user only (as the XDG base folders are). True when it is a folder after.
[[nodiscard]] bool MakePrivateFolders(const std::filesystem::path& folder);

// The shipped data of an executable that has no writable dat/ beside it:
// the executable's own folder when it holds a (read-only) dat/, else
// <executable folder>/<relative data dir>/velmarind, where the relative data
// dir is the install layout's path from bin/ to share/ ("../share").
std::filesystem::path ShippedFolderFor(const std::filesystem::path& exe);

// The rule above, from the executable's path and the user's data home
// (UserDataHome()). With no data home (no home folder at all) the folder is
// the executable's, as for a portable copy, never the current directory.
ProgramFolder ChooseProgramFolder(const std::filesystem::path& exe, const std::filesystem::path& dataHome);
ProgramFolder ChooseProgramFolder(const std::filesystem::path& exe);

// Whether folder is the per-user folder chosen in place of a portable copy
// whose dat/ this user may not write (the executable's folder holds a
// dat/ that is its shipped data): the user expects the progress beside the
// executable and must be told where it goes instead.
bool ReplacesReadOnlyPortable(const ProgramFolder& folder, const std::filesystem::path& exe);

// The message that tells it, naming the folder the progress goes to.
std::u16string MovedProgressNotice(const ProgramFolder& folder);

// What a per-user folder was given from the shipped data, kept beside the
// settings file (<root>/dat/Velmarind.shipped), so that a later version can
// tell a copy the user left alone from one he changed.
struct ShippedRecord {
  struct File {
    std::string copied;   // SHA-256 of the copy as it was made; empty: not ours
    std::string shipped;  // SHA-256 of the shipped file last seen
    bool operator==(const File&) const = default;
  };
  std::map<std::string, File> files;  // by name in dat/
  std::set<std::string> levels;       // word files of shipped levels already offered
  // The first start could not read the shipped data: the folder is still
  // to be filled as at a first start.
  bool unprepared = false;
  bool operator==(const ShippedRecord&) const = default;
};
std::filesystem::path ShippedRecordPath(const ProgramFolder& folder);
// The most of the record that is read: far more than any record needs.
inline constexpr uint64_t kMaxShippedRecordBytes = uint64_t{1} << 20;
// An empty record when the file is missing; lines it cannot read are left
// out, and so is whatever lies beyond kMaxShippedRecordBytes.
ShippedRecord ReadShippedRecord(const std::filesystem::path& file);
[[nodiscard]] bool WriteShippedRecord(const std::filesystem::path& file, const ShippedRecord& record);

// What PrepareProgramFolder did to files the user already had.
struct ShippedChanges {
  std::vector<std::string> updated;  // untouched copies replaced by the newer shipped file
  std::vector<std::string> kept;     // copies the user changed, kept although the shipped file changed
  std::vector<std::string> added;    // shipped files new since the last start, copied
  // Links the user put in place of a shipped file: never written through,
  // kept although the shipped file changed.
  std::vector<std::string> linked;
  // The shipped data could not be read at a first start: the program runs
  // on its built-in settings, and the folder is filled at the next start
  // that can read it. Said once.
  std::filesystem::path unreadable;
  bool Empty() const { return updated.empty() && kept.empty() && added.empty() && linked.empty() && unreadable.empty(); }
};

// What a start does with one shipped file of dat/, from what it finds.
struct ShippedFileFacts {
  bool firstStart = false;
  bool present = false;                        // something is at its name in the user's dat/
  bool link = false;                           // ...a symbolic link (dangling or not)
  const ShippedRecord::File* known = nullptr;  // its line in the record, if any
  std::string_view ownHash;                    // SHA-256 of the user's copy (present, no link)
  std::string_view shippedHash;
};
enum class ShippedStep {
  kCopy,          // copied: missing, never given (or new in this version)
  kLeaveRemoved,  // given once and removed by the user: stays removed
  kSame,          // the copy is the shipped file already
  kReplace,       // an untouched copy of an older version: replaced
  kKeep,          // changed by the user, or a link: left as it is
};
struct ShippedDecision {
  ShippedStep step;
  bool tell;  // worth a word in ShippedChanges (said once per shipped version)
  bool operator==(const ShippedDecision&) const = default;
};
// formerlyShipped(hash): whether hash is that of a file some former version
// shipped (asked only for a copy the record does not know).
ShippedDecision DecideShippedFile(const ShippedFileFacts& facts,
                                  const std::function<bool(std::string_view hash)>& formerlyShipped);

// Per-user mode: makes <root>/dat (readable by the user only) when missing.
// At the first start (no settings file yet) it copies every file of
// <shipped>/dat. At every later start, for each shipped word file: a copy
// still as it was made (its SHA-256 in the record, or that of a file a
// former version shipped, listed in <shipped>/former-lists.sha256) is
// replaced by the shipped file when that differs, through a temporary file
// and a rename; a copy the user changed is kept; a file new in the shipped
// data is copied, one the user removed stays removed; a symbolic link in
// place of a shipped file is never written through (it is kept). The
// settings file is never replaced. A first start that cannot list the
// shipped dat/ leaves the folder unprepared (marked in the record, so that
// the next start that can read it prepares it as a first start). Portable
// mode: nothing. False when the folder could not be made or a copy failed;
// changes, when given, gets what was done.
[[nodiscard]] bool PrepareProgramFolder(const ProgramFolder& folder, ShippedChanges* changes = nullptr);

}  // namespace velmarind
