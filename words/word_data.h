// The word data: the selected level's word list, the entry drawn last, the
// level catalogue's count and selection, and every level's mastered flags
// with what their saves left behind. The main dialog holds the program's;
// the word tool, the fuzzers, the benchmarks and the tests build their own.
// Everything that reads or changes it is given it by reference.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "words/progress.h"
#include "words/word_entry.h"
#include "words/word_list.h"

namespace velmarind {

struct WordData {
  // Every entry of the selected level, in file order.
  WordList g_listWords;
  // The entry drawn last; bubbles and the typing drill show it, a click marks it.
  WordEntry g_curEntry;
  // Level index the current entry was drawn from (-1: none). Lets a click that
  // comes after a level switch reach the right level's flags.
  int g_nCurEntryLevel = -1;

  int g_nLevelCount = 0;
  int g_nCurLevel = 0;  // 0 at start, -1 while no level is selected

  // Per level: no array (nullopt), or C + 1 flags, slot i for entry number i.
  std::array<std::optional<std::vector<int32_t>>, kMaxLevels> g_pFlags;
  // Per level: the count C of its array (0 without one; can be -1 for a file
  // shorter than 4 bytes).
  std::array<int32_t, kMaxLevels> g_nFlagCount{};
  // Per level: the last save failed; the file on disk is over the bound.
  std::array<bool, kMaxLevels> g_bUnsaved{};
  std::array<bool, kMaxLevels> g_bOversized{};
  // Per level: an entry was clicked whose number no progress file can hold.
  std::array<bool, kMaxLevels> g_bUnsaveable{};
};

}  // namespace velmarind
