// Batches: a random choice of at most MaxWord entries not yet mastered,
// shown in passes until every entry of the batch is mastered.
#pragma once

#include <cstdint>
#include <vector>

#include "words/word_entry.h"

namespace velmarind {

struct WordData;

// The batch of the selected level. The main dialog holds the program's and
// passes it, with the word data, to the review cycle and the typing drill.
struct Batch {
  std::vector<WordEntry> g_listPending;  // not yet shown in this pass
  std::vector<WordEntry> g_listShown;    // shown in this pass, in order
  bool g_bBatchOver = false;
};

// New batch from words.g_listWords; returns the level's mastered count.
int RebuildBatch(WordData& words, Batch& batch, uint32_t maxWord);
// Moves a random pending entry into words.g_curEntry and onto g_listShown
// (nothing when g_listPending is empty).
void DrawEntry(WordData& words, Batch& batch);
// New pass: the shown entries not mastered become pending; returns how many
// shown entries were mastered.
int RefillFromShown(const WordData& words, Batch& batch);

}  // namespace velmarind
