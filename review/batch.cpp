#include "review/batch.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <unordered_map>

#include "core/random.h"
#include "words/progress.h"
#include "words/word_data.h"

namespace velmarind {

namespace {

// Batches up to this size are picked by replaying the removals backwards.
constexpr size_t kSmallBatch = 128;

// Positions 0..n-1 that are still in the list, with "find the k-th one
// left and remove it" in O(log n): a bit per position in 64-bit blocks, and
// a Fenwick tree of the blocks' counts (small enough to stay in cache).
class RemainingPositions {
 public:
  explicit RemainingPositions(size_t n) : m_bits((n + 63) / 64, ~uint64_t{0}), m_tree(m_bits.size() + 1) {
    if (n % 64 != 0) m_bits.back() = (uint64_t{1} << (n % 64)) - 1;
    // Fenwick tree built in O(blocks).
    for (size_t i = 1; i < m_tree.size(); ++i) {
      m_tree[i] += static_cast<uint32_t>(std::popcount(m_bits[i - 1]));
      const size_t parent = i + (i & (~i + 1));
      if (parent < m_tree.size()) m_tree[parent] += m_tree[i];
    }
    m_top = m_bits.empty() ? 0 : std::bit_floor(m_bits.size());
  }

  // Removes the k-th (0-based) remaining position and returns it.
  size_t RemoveKth(size_t k) {
    size_t block = 0;
    size_t rest = k;  // remaining positions to skip
    for (size_t step = m_top; step != 0; step >>= 1) {
      const size_t next = block + step;
      if (next < m_tree.size() && m_tree[next] <= rest) {
        block = next;
        rest -= m_tree[next];
      }
    }
    // block is now the 0-based index of the block holding the position.
    uint64_t word = m_bits[block];
    for (size_t i = 0; i < rest; ++i) word &= word - 1;  // drop the lowest set bits
    const unsigned bit = static_cast<unsigned>(std::countr_zero(word));
    m_bits[block] &= ~(uint64_t{1} << bit);
    for (size_t i = block + 1; i < m_tree.size(); i += i & (~i + 1)) --m_tree[i];
    return block * 64 + bit;
  }

 private:
  std::vector<uint64_t> m_bits;
  std::vector<uint32_t> m_tree;
  size_t m_top = 0;
};

}  // namespace

int RebuildBatch(WordData& words, Batch& batch, uint32_t maxWord) {
  WordList& list = words.g_listWords;  // a full pass makes the level whole
  std::vector<WordEntry>& pending = batch.g_listPending;
  pending.clear();
  batch.g_listShown.clear();
  batch.g_reviews.clear();
  int mastered = 0;
  const bool anyFlags = HasMasteredFlags(words, words.g_nCurLevel);
  // The candidates in list order. A level without flags (never marked) has
  // every entry as a candidate: candidate p is entry p, and no list of them
  // is made, so that only the entries kept are ever read.
  std::vector<uint32_t> candidates;
  size_t total = list.size();
  if (anyFlags) {
    // Every entry is read: one pass over the whole list.
    candidates.reserve(list.size());
    uint32_t i = 0;
    for (const WordEntry& e : list) {
      if (IsMastered(words, words.g_nCurLevel, e.nNumber)) {
        ++mastered;
      } else {
        candidates.push_back(i);
      }
      ++i;
    }
    total = candidates.size();
  }
  auto keepCandidate = [&](size_t p) { pending.push_back(list[anyFlags ? candidates[p] : p]); };
  if (total <= maxWord) {
    pending.reserve(total);
    for (size_t p = 0; p < total; ++p) keepCandidate(p);
    return mastered;
  }
  // Same draws, in the same order, as removing candidates at random
  // positions one by one until maxWord are left; only the survivors are
  // copied.
  const size_t keep = maxWord;
  pending.reserve(keep);
  if (keep <= kSmallBatch) {
    // Few survivors: replay the removals backwards, the last draw first.
    // Undoing the removal at k moves every survivor at or after k one place
    // on; at the end each survivor sits at its place among the candidates.
    // O(drops * keep) over a small array; the draws are not stored.
    uint32_t where[kSmallBatch];
    for (size_t i = 0; i < keep; ++i) where[i] = static_cast<uint32_t>(i);
    RandomBackwards draws(total - keep);
    for (size_t left = keep + 1; left <= total; ++left) {
      const uint32_t k = static_cast<uint32_t>(draws.Previous()) % static_cast<uint32_t>(left);
      for (size_t i = 0; i < keep; ++i) where[i] += where[i] >= k ? 1u : 0u;
    }
    for (size_t i = 0; i < keep; ++i) keepCandidate(where[i]);
  } else {
    std::vector<char> dropped(total, 0);
    RemainingPositions remaining(total);
    for (size_t left = total; left > keep; --left) {
      const size_t k = static_cast<size_t>(static_cast<uint32_t>(NextRandom()) % static_cast<uint32_t>(left));
      dropped[remaining.RemoveKth(k)] = 1;
    }
    for (size_t p = 0; p < total; ++p) {
      if (!dropped[p]) keepCandidate(p);
    }
  }
  return mastered;
}

int RebuildBatchWithReviews(WordData& words, Batch& batch, uint32_t maxWord, const std::vector<uint32_t>& due) {
  // Where each wanted number lies in the list (one pass over it); numbers
  // the list no longer has leave their place to new entries.
  std::unordered_map<int32_t, size_t> wanted;
  wanted.reserve(std::min<size_t>(due.size(), maxWord));
  for (size_t i = 0; i < due.size() && wanted.size() < maxWord; ++i) {
    if (due[i] <= static_cast<uint32_t>(INT32_MAX)) wanted.emplace(static_cast<int32_t>(due[i]), SIZE_MAX);
  }
  size_t found = 0;
  if (!wanted.empty()) {
    size_t position = 0;
    for (const WordEntry& e : words.g_listWords) {
      if (auto it = wanted.find(e.nNumber); it != wanted.end() && it->second == SIZE_MAX) {
        it->second = position;
        ++found;
      }
      ++position;
    }
  }
  const int mastered = RebuildBatch(words, batch, maxWord - static_cast<uint32_t>(found));
  if (found == 0) return mastered;
  std::vector<WordEntry> fresh = std::move(batch.g_listPending);
  batch.g_listPending.clear();
  batch.g_listPending.reserve(found + fresh.size());
  for (uint32_t number : due) {
    const auto it = wanted.find(static_cast<int32_t>(number));
    if (it == wanted.end() || it->second == SIZE_MAX || !batch.g_reviews.insert(it->first).second) continue;
    batch.g_listPending.push_back(words.g_listWords[it->second]);
  }
  for (WordEntry& e : fresh) batch.g_listPending.push_back(std::move(e));
  return mastered;
}

bool IsPendingReview(const WordData& words, const Batch& batch) {
  const int32_t n = words.g_curEntry.nNumber;
  return n > 0 && words.g_nCurEntryLevel == words.g_nCurLevel && batch.g_reviews.contains(n);
}

void DrawEntry(WordData& words, Batch& batch) {
  std::vector<WordEntry>& pending = batch.g_listPending;
  if (pending.empty()) return;
  const size_t k = static_cast<size_t>(NextRandom()) % pending.size();
  words.g_curEntry.Clear();
  words.g_curEntry = std::move(pending[k]);
  pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(k));
  words.g_nCurEntryLevel = words.g_nCurLevel;
  batch.g_listShown.push_back(words.g_curEntry);
}

int RefillFromShown(const WordData& words, Batch& batch) {
  batch.g_listPending.clear();
  int mastered = 0;
  for (WordEntry& e : batch.g_listShown) {
    if (batch.g_reviews.contains(e.nNumber)) {
      batch.g_listPending.push_back(std::move(e));
    } else if (IsMastered(words, words.g_nCurLevel, e.nNumber)) {
      ++mastered;
    } else {
      batch.g_listPending.push_back(std::move(e));
    }
  }
  batch.g_listShown.clear();
  return mastered;
}

}  // namespace velmarind
