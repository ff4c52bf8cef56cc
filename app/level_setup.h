// The level list ([Word] of the settings file) grown from outside the
// dialog: a level added by the word-list tool, and the levels a newer
// version ships appended to a user's own list. Levels are only ever added
// at the end, so every level keeps its number, and with it its progress
// file (dat/WordK<n>.dat).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/entry_moves.h"
#include "app/profile.h"
#include "core/files.h"
#include "core/text.h"
#include "platform/program_folder.h"

namespace velmarind {

struct ListedLevel {
  int number;  // 1-based
  Text name;
  Text file;
};
// The levels of a settings file, 1 to Count (at most 256), as the dialog
// lists them.
std::vector<ListedLevel> ListedLevels(const CProfile& settings);

enum class AddLevelResult { kAdded, kBadName, kBadFile, kAlreadyListed, kFull, kWriteFailed };
// Appends a level (WA<n>, WB<n>, then Count = n) without touching the
// others. The name and the file name must be 1 to 255 characters with no
// line break; a file already listed, or a list of 256 levels, is refused.
// Each key is one write of the file as it is on disk at that moment, so a
// running program's own writes (which never touch [Word]) are kept, and a
// write cut short leaves Count as it was. number gets n.
AddLevelResult AppendLevel(const CProfile& settings, TextView name, TextView file, int* number = nullptr);
// The checks of AppendLevel alone, nothing written: kAdded when it would add
// the level (as level *number).
AddLevelResult CheckNewLevel(const CProfile& settings, TextView name, TextView file, int* number = nullptr);

// A level added with its word file: the file written into dat/ and the
// level appended, together or not at all.
struct NewLevel {
  int number = 0;           // 1-based
  bool progressSetAside = false;  // an old WordK<n>.dat of this number, renamed to WordK<n>.dat.old
};
enum class NewLevelResult { kAdded, kBadName, kBadFile, kNameUsed, kFileUsed, kFileExists, kFull, kWriteFailed };
// Writes bytes as dat/<file> (a file of that name already there is kept
// when it holds the same bytes, else refused), sets aside a progress file
// left by an earlier level of the new number so that the level starts
// with nothing mastered, and appends the level. When the level cannot be
// appended, a word file written here is removed again. A name already
// listed is refused too: the level list would show it twice. append lists
// the level (and gives its number); by default AppendLevel on settings, in
// the running program the session's AddLevel, which lists it at once.
using AppendLevelFn = std::function<AddLevelResult(TextView name, TextView file, int* number)>;
NewLevelResult AddLevelWithFile(const ProgramFolder& folder, const CProfile& settings, TextView name, TextView file,
                                std::string_view bytes, NewLevel* added = nullptr,
                                const AppendLevelFn& append = nullptr);
// The same with the word file written in pieces as produce makes them (a
// large list is never whole in memory); a file of the name already there
// is refused, and a false from produce is kWriteFailed with nothing left.
NewLevelResult AddLevelWithFile(const ProgramFolder& folder, const CProfile& settings, TextView name, TextView file,
                                const PieceProducer& produce, NewLevel* added = nullptr,
                                const AppendLevelFn& append = nullptr);
// A name for a new word file in dat/ from a file's stem: <stem>.txt, or
// <stem>-2.txt ... when that is taken (by a file or a level); characters a
// file name cannot hold become '_'.
Text FreeWordFileName(const ProgramFolder& folder, const CProfile& settings, TextView stem);

// A sentence for the user (Chinese) about a result other than kAdded.
Text NewLevelProblem(NewLevelResult result, TextView name, TextView file);

// What a start found new in the shipped data.
struct ShippedUpdate {
  ShippedChanges files;
  std::vector<Text> levels;  // display names of the levels appended
  // The folder was last used by a later version than this one: the copies
  // replaced are this version's older lists (a downgrade).
  bool fromLaterVersion = false;
  CarriedMoves moved;  // mastered entries carried to their new lists
  // Display name of each word file of the user's level list.
  std::map<std::string, Text> levelNames;
  bool Empty() const { return files.Empty() && levels.empty() && moved.Empty(); }
};

// Per-user mode, after PrepareProgramFolder: each level of the shipped
// settings file whose word file the user's list does not name and that was
// never offered before is appended to the user's list. The levels offered
// are kept in the folder's record, so a level the user removed does not
// come back. Portable mode, or a folder still unprepared: nothing.
[[nodiscard]] bool AddShippedLevels(const ProgramFolder& folder, std::vector<Text>* added = nullptr);

// PrepareProgramFolder, AddShippedLevels and CarryMovedProgress in one
// step (the last in portable mode too, where a newer version unpacked over
// the folder brings its lists).
// The folder remembers the version that used it last in
// dat/Velmarind.version (written when it changes).
[[nodiscard]] bool UpdateFromShipped(const ProgramFolder& folder, ShippedUpdate* update, std::string_view version);
// The same as this program's version.
[[nodiscard]] bool UpdateFromShipped(const ProgramFolder& folder, ShippedUpdate* update = nullptr);
std::filesystem::path ProgramVersionPath(const ProgramFolder& folder);

// The text that tells the user once what a start updated, naming levels by
// their display names (files that are no level of the user's list are not
// named); empty when nothing is worth a word.
Text ShippedUpdateNotice(const ShippedUpdate& update);

}  // namespace velmarind
