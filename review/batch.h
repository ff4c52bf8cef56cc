// Batches: a random choice of at most MaxWord entries not yet mastered,
// shown in passes until every entry of the batch is mastered.
#pragma once

#include <cstdint>
#include <vector>

#include "words/word_entry.h"

namespace velmarind {

extern std::vector<WordEntry> g_listPending;  // not yet shown in this pass
extern std::vector<WordEntry> g_listShown;    // shown in this pass, in order
extern bool g_bBatchOver;

// New batch from g_listWords; returns the level's mastered count.
int RebuildBatch(uint32_t maxWord);
// Moves a random pending entry into g_curEntry and onto g_listShown.
// g_listPending must not be empty.
void DrawEntry();
// New pass: the shown entries not mastered become pending; returns how many
// shown entries were mastered.
int RefillFromShown();

// Empties both lists and clears g_bBatchOver (start-up state).
void ResetBatch();

}  // namespace velmarind
