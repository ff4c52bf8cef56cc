#include "app/entry_moves.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "app/level_setup.h"
#include "app/profile.h"
#include "core/codec.h"
#include "core/files.h"
#include "words/progress.h"
#include "words/word_data.h"

namespace velmarind {

namespace {

constexpr std::string_view kCarriedKey = "carried\t";
constexpr std::string_view kCardsKey = "cards\t";

std::optional<int32_t> EntryNumber(std::string_view text) {
  int32_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || n <= 0 || n > kMaxFlagCount) return std::nullopt;
  return n;
}

bool FileName(std::string_view name) {
  return !name.empty() && name.find_first_of("/\r") == std::string_view::npos;
}

// The line's four fields, or nothing.
std::optional<EntryMove> ParseLine(std::string_view line) {
  std::string_view field[4];
  for (int i = 0; i < 4; ++i) {
    const size_t tab = line.find('\t');
    if ((tab == std::string_view::npos) != (i == 3)) return std::nullopt;
    field[i] = line.substr(0, tab);
    line.remove_prefix(tab == std::string_view::npos ? line.size() : tab + 1);
  }
  const std::optional<int32_t> from = EntryNumber(field[1]);
  const std::optional<int32_t> to = EntryNumber(field[3]);
  if (!from || !to || !FileName(field[0]) || !FileName(field[2])) return std::nullopt;
  return EntryMove{std::string(field[0]), *from, std::string(field[2]), *to};
}

// Lines of a table: each ends with a line feed, the last may not.
size_t LineCount(std::string_view text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + (!text.empty() && text.back() != '\n');
}

// Where the table's first `lines` lines end (the whole text when it has
// fewer).
size_t LineEnd(std::string_view text, size_t lines) {
  size_t at = 0;
  for (size_t i = 0; i < lines && at < text.size(); ++i) {
    const size_t lf = text.find('\n', at);
    at = lf == std::string_view::npos ? text.size() : lf + 1;
  }
  return at;
}

// Calls f with each move of the table's lines from line `first` (0-based) on.
template <typename F>
void ForEachMove(std::string_view text, size_t first, F f) {
  for (size_t line = 0; !text.empty(); ++line) {
    const size_t lf = text.find('\n');
    std::string_view row = text.substr(0, lf);
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    if (line < first) continue;
    if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
    if (row.empty() || row.front() == '#') continue;
    if (std::optional<EntryMove> move = ParseLine(row)) f(std::move(*move));
  }
}

// The two counts of dat/Velmarind.moved; a count it lacks is 0 (a file of
// a version that moved no cards has only the first).
struct MovedCounts {
  size_t carried = 0;  // lines whose flags were carried
  size_t cards = 0;    // lines whose review cards moved
};

size_t CountAfter(std::string_view bytes, std::string_view key) {
  size_t at = 0;
  // The key at the start of a line.
  while ((at = bytes.find(key, at)) != std::string_view::npos && at != 0 && bytes[at - 1] != '\n') ++at;
  if (at == std::string_view::npos) return 0;
  size_t n = 0;
  std::from_chars(bytes.data() + at + key.size(), bytes.data() + bytes.size(), n);
  return n;
}

MovedCounts ReadMovedCounts(const std::filesystem::path& file) {
  const std::optional<std::string> bytes = ReadWholeFile(file);
  if (!bytes) return {};
  return {CountAfter(*bytes, kCarriedKey), CountAfter(*bytes, kCardsKey)};
}

bool WriteMovedCounts(const std::filesystem::path& file, const MovedCounts& counts) {
  return WriteFileAtomically(file, std::string(kCarriedKey) + std::to_string(counts.carried) + "\n" +
                                       std::string(kCardsKey) + std::to_string(counts.cards) + "\n");
}

}  // namespace

std::vector<EntryMove> ParseEntryMoves(std::string_view text) {
  std::vector<EntryMove> moves;
  ForEachMove(text, 0, [&moves](EntryMove move) { moves.push_back(std::move(move)); });
  return moves;
}

std::filesystem::path EntryMovesPath(const ProgramFolder& folder) { return folder.DatFile("Velmarind.moves"); }

std::filesystem::path CarriedMovesPath(const ProgramFolder& folder) { return folder.DatFile("Velmarind.moved"); }

bool CarryMovedProgress(const ProgramFolder& folder, CarriedMoves* carried) {
  if (carried != nullptr) *carried = {};
  CarriedMoves result;
  const std::optional<std::string> table = ReadWholeFile(EntryMovesPath(folder));
  if (!table) return true;
  // Counted by the table's lines, so a start that finds them all carried
  // parses none.
  const size_t lines = LineCount(*table);
  const std::filesystem::path countPath = CarriedMovesPath(folder);
  const MovedCounts counts = ReadMovedCounts(countPath);
  const size_t done = counts.carried;
  if (done >= lines) return true;
  std::vector<EntryMove> moves;
  ForEachMove(*table, done, [&moves](EntryMove move) { moves.push_back(std::move(move)); });

  // Level index (0-based) and name of each word file of the user's list.
  std::map<std::string, std::pair<int, Text>> levels;
  for (const ListedLevel& level : ListedLevels(CProfile(folder.DatFile("Velmarind.ini")))) {
    levels.emplace(ToUtf8(level.file), std::make_pair(level.number - 1, level.name));
  }
  auto data = std::make_unique<WordData>();
  std::map<int, bool> loaded;  // level index -> changed
  std::set<int> unreadable;    // a progress file is there that cannot be read
  std::set<std::pair<int, int32_t>> reached;
  // Whether the level's flags are known: loaded, or no progress file.
  auto load = [&](int level) {
    if (loaded.count(level) != 0 || unreadable.count(level) != 0) return unreadable.count(level) == 0;
    const std::filesystem::path path = ProgressFilePath(level, folder.root);
    std::error_code ec;
    // Not found is no file; any other answer (a file, a folder, a failed
    // look-up) is something that must be read first.
    const bool present = std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
    uint64_t size = 0;
    if (present && !ReadFileHead(path, 4, &size)) {
      unreadable.insert(level);
      return false;
    }
    loaded.emplace(level, false);
    LoadProgressFile(*data, path, level);
    return true;
  };
  bool ok = true;
  for (const EntryMove& move : moves) {
    const auto from = levels.find(move.fromFile);
    const auto to = levels.find(move.toFile);
    if (from == levels.end() || to == levels.end()) continue;
    const int fromLevel = from->second.first;
    const int toLevel = to->second.first;
    // A file that cannot be read is never written over: the move waits
    // for a start that can read it.
    if (!load(fromLevel)) {
      ok = false;
      continue;
    }
    if (!IsMastered(*data, fromLevel, move.fromNumber)) continue;
    if (!load(toLevel)) {
      ok = false;
      continue;
    }
    if (!IsMastered(*data, toLevel, move.toNumber)) {
      if (!SetMastered(*data, toLevel, move.toNumber)) continue;
      loaded[toLevel] = true;
    }
    result.entries.push_back(move);
    // Two old places of one entry (moved twice) count it once.
    if (!reached.emplace(toLevel, move.toNumber).second) continue;
    const Text& name = to->second.second;
    auto level = std::find_if(result.levels.begin(), result.levels.end(),
                              [&name](const CarriedLevel& l) { return l.name == name; });
    if (level == result.levels.end()) level = result.levels.insert(result.levels.end(), CarriedLevel{name, 0});
    ++level->entries;
  }
  for (const auto& [level, changed] : loaded) {
    if (changed && !SaveProgressFile(*data, ProgressFilePath(level, folder.root), level)) ok = false;
  }
  // Counted only when every flag is on the disk.
  if (ok) ok = WriteMovedCounts(countPath, {lines, counts.cards});
  if (carried != nullptr) *carried = std::move(result);
  return ok;
}

CardMoves CardMovesToDo(const ProgramFolder& folder) {
  CardMoves todo;
  const MovedCounts counts = ReadMovedCounts(CarriedMovesPath(folder));
  if (counts.cards >= counts.carried) return todo;
  const std::optional<std::string> table = ReadWholeFile(EntryMovesPath(folder));
  if (!table) return todo;
  // Only lines whose flags were carried: a card never goes ahead of its flag.
  const std::string_view carried = std::string_view(*table).substr(0, LineEnd(*table, counts.carried));
  ForEachMove(carried, counts.cards, [&todo](EntryMove move) { todo.moves.push_back(std::move(move)); });
  todo.through = counts.carried;
  return todo;
}

bool NoteCardsMoved(const ProgramFolder& folder, size_t through) {
  const std::filesystem::path path = CarriedMovesPath(folder);
  MovedCounts counts = ReadMovedCounts(path);
  counts.cards = through;
  return WriteMovedCounts(path, counts);
}

}  // namespace velmarind
