// The level list ([Word] of the settings file) grown from outside the
// dialog: a level added by the word-list tool, and the levels a newer
// version ships appended to a user's own list. Levels are only ever added
// at the end, so every level keeps its number, and with it its progress
// file (dat/WordK<n>.dat).
#pragma once

#include <string>
#include <vector>

#include "app/profile.h"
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

// What a start found new in the shipped data.
struct ShippedUpdate {
  ShippedChanges files;
  std::vector<Text> levels;      // display names of the levels appended
  std::vector<Text> levelFiles;  // their word files
  bool Empty() const { return files.Empty() && levels.empty(); }
};

// Per-user mode, after PrepareProgramFolder: each level of the shipped
// settings file whose word file the user's list does not name and that was
// never offered before is appended to the user's list. The levels offered
// are kept in the folder's record, so a level the user removed does not
// come back. Portable mode, or a folder still unprepared: nothing. added
// gets the names of the levels appended, addedFiles their word files.
[[nodiscard]] bool AddShippedLevels(const ProgramFolder& folder, std::vector<Text>* added = nullptr,
                                    std::vector<Text>* addedFiles = nullptr);

// PrepareProgramFolder and AddShippedLevels in one step.
[[nodiscard]] bool UpdateFromShipped(const ProgramFolder& folder, ShippedUpdate* update = nullptr);

// The text that tells the user once what a start updated; empty when nothing
// is worth a word.
Text ShippedUpdateNotice(const ShippedUpdate& update);

}  // namespace velmarind
