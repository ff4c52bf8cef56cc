// Entries that moved from one word list to another keep their progress.
// A list's entry numbers are its own for good; an entry that moves gets a
// new number in its new list and leaves the old one behind. The shipped
// table of moves (dat/Velmarind.moves: old word file, number, new word
// file, number) lets a start carry each moved entry's mastered flag from
// the progress file of the old list's level to that of the new one's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "platform/program_folder.h"

namespace velmarind {

struct EntryMove {
  std::string fromFile;  // word file name, as the level list names it
  int32_t fromNumber = 0;
  std::string toFile;
  int32_t toNumber = 0;
  bool operator==(const EntryMove&) const = default;
};

// The moves of a table: one a line, four TAB-separated fields, numbers
// 1..kMaxFlagCount; '#' lines, blank lines and lines it cannot read are
// left out (so a line's place in the table is its place among those read).
std::vector<EntryMove> ParseEntryMoves(std::string_view text);

// dat/Velmarind.moves and dat/Velmarind.moved (how many lines of the table
// had their flags carried, and how many their review cards moved; the
// table is only ever appended to).
std::filesystem::path EntryMovesPath(const ProgramFolder& folder);
std::filesystem::path CarriedMovesPath(const ProgramFolder& folder);

struct CarriedLevel {
  Text name;       // display name of the level the entries went to
  int entries = 0;  // mastered entries that went there (each once)
  bool operator==(const CarriedLevel&) const = default;
};

struct CarriedMoves {
  // Each mastered entry whose flag was carried, in table order. (Their
  // review cards follow later, once the review store is open: see
  // CardMovesToDo.)
  std::vector<EntryMove> entries;
  std::vector<CarriedLevel> levels;  // by level, in the order first reached
  bool Empty() const { return entries.empty(); }
};

// Carries the flags of the moves not carried yet: for each move whose old
// and new word files are both levels of the folder's settings file, an
// entry mastered at its old place is marked mastered at its new place. The
// old flag stays (a retired number is never given again, and a copy of
// the older version still finds it). The new flags are saved (temporary
// file and rename) before the count of carried moves is written, so a
// start cut short carries them again at the next start; a flag already set
// is left as it is. Levels a move names that the user's list lacks are
// passed over. A progress file that is there but cannot be read (a folder
// or a FIFO in its place, no right to read it) is left as it is, and so
// are the moves of its level. False when a progress file could not be read
// or written, or the count not written: the count then stays, and the
// moves are tried again at the next start (a flag already carried is
// found set).
[[nodiscard]] bool CarryMovedProgress(const ProgramFolder& folder, CarriedMoves* carried = nullptr);

// The moves whose flags were carried but whose review cards have not been
// moved yet: the table's lines from the count of cards moved up to the
// count of flags carried (none, and the table not read, when the two
// agree). A start whose store could not be opened leaves them for the next
// one; a card moved twice is found gone and passed over.
struct CardMoves {
  std::vector<EntryMove> moves;  // in table order
  size_t through = 0;            // the line count to note once they are moved
};
CardMoves CardMovesToDo(const ProgramFolder& folder);
// Notes that the cards of the table's first `through` lines have moved.
[[nodiscard]] bool NoteCardsMoved(const ProgramFolder& folder, size_t through);

}  // namespace velmarind
