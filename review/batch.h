// Batches: a random choice of at most MaxWord entries not yet mastered,
// shown in passes until every entry of the batch is mastered.
#pragma once

#include <cstdint>
#include <unordered_set>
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
  // Entry numbers of the batch that came back as reviews and have not been
  // answered Good yet: mastered, yet shown in every pass until they are.
  std::unordered_set<int32_t> g_reviews;
};

// New batch from words.g_listWords; returns the level's mastered count.
int RebuildBatch(WordData& words, Batch& batch, uint32_t maxWord);
// New batch with reviews: first the due entries of the selected level (by
// number, most overdue first, at most maxWord; numbers the list no longer
// has are left out), then new entries as RebuildBatch draws them for the
// rest. Returns the level's mastered count.
int RebuildBatchWithReviews(WordData& words, Batch& batch, uint32_t maxWord, const std::vector<uint32_t>& due);
// Whether the current entry is one of the batch's reviews still to answer.
bool IsPendingReview(const WordData& words, const Batch& batch);
// Moves a random pending entry into words.g_curEntry and onto g_listShown
// (nothing when g_listPending is empty).
void DrawEntry(WordData& words, Batch& batch);
// New pass: the shown entries not mastered, and the reviews not yet
// answered Good, become pending; returns how many shown entries were
// mastered.
int RefillFromShown(const WordData& words, Batch& batch);

}  // namespace velmarind
