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
// Largest entry number a marking may grow a flag array to (64 MiB of flags).
constexpr int32_t kMaxFlagCount = 1 << 24;

// Per level: no array (nullopt), or C + 1 flags, slot i for entry number i.
extern std::array<std::optional<std::vector<int32_t>>, kMaxLevels> g_pFlags;
// Per level: the count C of its array (0 without one; can be -1 for a file
// shorter than 4 bytes).
extern std::array<int32_t, kMaxLevels> g_nFlagCount;

// <programFolder>/dat/WordK<index + 1>.dat; an empty program folder gives
// the relative "dat/WordK<index + 1>.dat".
std::filesystem::path ProgressFilePath(int levelIndex, const std::filesystem::path& programFolder = {});

void LoadProgressFile(const std::filesystem::path& path, int level);
// The loader over a file image already in memory (the tool, the fuzzer).
void LoadProgressBytes(std::string_view bytes, int level);
// The file image SaveProgressFile writes: slots 0 to C, little-endian; empty
// when the level has no array or C < 1 (nothing is written then).
std::string ProgressBytes(int level);
// Writes through a temporary file and rename. True when written (or when
// there was nothing to write).
bool SaveProgressFile(const std::filesystem::path& path, int level);
// Discards a level's array (the reset).
void DropProgress(int level);

// Whether entry number n is mastered in the given level (false outside the array).
bool IsMastered(int level, int32_t n);
// Entries of g_listWords mastered in the selected level.
int CountMastered();
// "你已掌握单词数:%d   还剩下:%d"
Text MasteredStatusText(int mastered);

// Marks g_curEntry mastered in the level it was drawn from and saves that
// level's progress file. False when there is no current entry (number 0 or
// negative), no level is selected, the entry's level is unknown
// (g_nCurEntryLevel -1) or its number lies beyond kMaxFlagCount; nothing
// changes then. An entry beyond the array's count C grows the array (and
// the file) to its number. `mastered` is CountMastered() of the selected level.
// The progress file is the one of programFolder (see ProgressFilePath).
bool MarkCurrentMastered(int& mastered, const std::filesystem::path& programFolder = {});

}  // namespace velmarind
