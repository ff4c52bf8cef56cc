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

#include <filesystem>
#include <string>
#include <string_view>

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
bool MakePrivateFolders(const std::filesystem::path& folder);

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

// Per-user mode: makes <root>/dat when missing and, when it holds no
// settings file yet (the first start), copies every file of <shipped>/dat
// that it does not have. A file already there is never replaced. Portable
// mode: nothing. False when the folder could not be made or a copy failed.
bool PrepareProgramFolder(const ProgramFolder& folder);

}  // namespace velmarind
