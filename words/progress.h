// Per-level mastered flags and the progress files dat/WordK<n>.dat.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"

namespace velmarind {

constexpr int kMaxLevels = 256;
// Largest count C of a flag array, and with it the largest entry number that
// can be mastered: about a million entries, far above any real word list, so
// a progress file costs at most 4 MiB (kMaxProgressBytes) in memory. A file
// longer than that is read up to the bound and never rewritten smaller: its
// first kMaxProgressBytes are updated in place, the rest stays as it is.
constexpr int32_t kMaxFlagCount = (1 << 20) - 1;
constexpr uint64_t kMaxProgressBytes = 4ull * (static_cast<uint64_t>(kMaxFlagCount) + 1);
// Entry numbers above this make a progress file of more than 256 KiB; the
// word-list tool warns about them.
constexpr int32_t kLargeEntryNumber = 65535;

// Shown in the status line and the tray tooltip while a progress file (or the
// settings file) could not be written.
inline constexpr char16_t kUnsavedNotice[] = u"进度未能保存!";

// The flags and their save state are WordData's (words/word_data.h).
struct WordData;

// <programFolder>/dat/WordK<index + 1>.dat; an empty program folder gives
// the relative "dat/WordK<index + 1>.dat".
std::filesystem::path ProgressFilePath(int levelIndex, const std::filesystem::path& programFolder);
// Whether name is the file name of a progress file ("WordK1.dat" to "WordK256.dat").
bool IsProgressFileName(std::string_view name);

void LoadProgressFile(WordData& data, const std::filesystem::path& path, int level);
// The loader over a file image already in memory (the tool, the fuzzer).
void LoadProgressBytes(WordData& data, std::string_view bytes, int level);
// The file image SaveProgressFile writes: slots 0 to C, little-endian; empty
// when the level has no array or C < 1 (nothing is written then).
std::string ProgressBytes(const WordData& data, int level);
// Writes through a temporary file and rename. True when written (or when
// there was nothing to write); false also while the level holds a click on
// an entry no progress file can keep (see MarkCurrentMastered).
// A file longer than kMaxProgressBytes has only its head rewritten, in place.
// A failure leaves the flags in memory and the level marked unsaved until a
// later save of it succeeds.
[[nodiscard]] bool SaveProgressFile(WordData& data, const std::filesystem::path& path, int level);
// Whether the level's progress file on disk is longer than kMaxProgressBytes.
bool ProgressFileOversized(const WordData& data, int level);
// Whether some level holds flags that its last save could not write.
bool HasUnsavedProgress(const WordData& data);
// Saves every level of 0..levelCount-1 to its file in programFolder (see
// ProgressFilePath; the exit's save); true when all were written.
[[nodiscard]] bool SaveAllProgress(WordData& data, int levelCount, const std::filesystem::path& programFolder);
// Discards a level's array (the reset).
void DropProgress(WordData& data, int level);

// Whether the level has a flag array (a level never marked has none).
bool HasMasteredFlags(const WordData& data, int level);
// Whether entry number n is mastered in the given level (false outside the array).
bool IsMastered(const WordData& data, int level, int32_t n);
// Entries of data.g_listWords mastered in the selected level.
int CountMastered(WordData& data);
// "你已掌握单词数:%d   还剩下:%d", followed by "   进度未能保存!" while
// HasUnsavedProgress().
Text MasteredStatusText(const WordData& data, int mastered);
// The text with "\n进度未能保存!" added while HasUnsavedProgress() (the tray
// tooltip).
Text WithUnsavedNotice(const WordData& data, Text text);

// Sets entry number n's flag in a level's array in memory (not saved),
// making the array (listSize + 1 slots, at most kMaxFlagCount + 1) when the
// level has none and growing it to n when shorter. False, with nothing
// changed, for an invalid level or a number outside 1..kMaxFlagCount.
bool SetMastered(WordData& data, int level, int32_t n, size_t listSize = 0);

// Marks data.g_curEntry mastered in the level it was drawn from and saves that
// level's progress file. False when there is no current entry (number 0 or
// negative), no level is selected, the entry's level is unknown
// (g_nCurEntryLevel -1) or its number lies beyond kMaxFlagCount; no flag
// changes then. A number beyond kMaxFlagCount is told as a failed save:
// the level counts as unsaved (HasUnsavedProgress, and every later save of
// it fails with EOVERFLOW) until DropProgress. An entry beyond the array's count C grows the array (and
// the file) to its number. `mastered` is CountMastered() of the selected level.
// The progress file is the one of programFolder (see ProgressFilePath).
bool MarkCurrentMastered(WordData& data, int& mastered, const std::filesystem::path& programFolder);
// Clears entry number `number`'s flag in the level and saves the level's
// progress file (a mastering taken back). False when the flag was not set.
bool UnmarkMastered(WordData& data, int level, int32_t number, const std::filesystem::path& programFolder);
// Clears entry number n's flag in a level's array in memory (not saved).
// False when it was not set.
bool ClearMastered(WordData& data, int level, int32_t number);

}  // namespace velmarind
