/*
 * Checks how a level's words are cut down to a random batch, drawn one by one and put back for
 * another round. RebuildBatch fills the pending list from the entries not yet mastered, DrawEntry
 * moves one of them to the shown list and makes it the current entry, and RefillFromShown returns
 * the shown ones to pending. LiteralBatch is the slow, plain form of the choice, and the picker
 * must match it from the same seed. The random generator is shared state, so both sides are seeded
 * anew before they are compared.
 */
#include "review/batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "core/codec.h"
#include "core/random.h"
#include "support/test_support.h"
#include "words/levels.h"
#include "words/progress.h"
#include "words/word_data.h"
#include "words/word_list.h"

namespace velmarind {
namespace {

std::vector<int32_t> Numbers(const std::vector<WordEntry>& list) {
  std::vector<int32_t> out;
  for (const WordEntry& e : list) out.push_back(e.nNumber);
  return out;
}

// The picker as written down: remove one entry at a time from a random
// position until maxWord are left.
std::vector<int32_t> LiteralBatch(const std::vector<int32_t>& candidates, uint32_t maxWord) {
  std::vector<int32_t> pending = candidates;
  while (pending.size() > maxWord) {
    // The remainder is taken by the current size, which shrinks with each removal. Cutting 100
    // entries to 30 draws 70 numbers, the first modulo 100 and the last modulo 31, so both the
    // count and the order of draws are part of the result. Erasing keeps the rest in file order.
    const size_t k = static_cast<size_t>(NextRandom()) % pending.size();
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(k));
  }
  return pending;
}

class BatchTest : public ::testing::Test {
 protected:
  // Entries numbered 1..n (each number once).
  void MakeWords(int n) {
    m_words.g_listWords.clear();
    m_words.g_listWords.reserve(static_cast<size_t>(n));
    // Entry n sits at index n - 1, so g_listWords[2] is the entry numbered 3.
    for (int i = 1; i <= n; ++i) {
      WordEntry e;
      e.nNumber = i;
      e.strWord = u"w";
      m_words.g_listWords.push_back(std::move(e));
    }
  }
  void Master(std::initializer_list<int32_t> numbers, int32_t count) {
    // Flags are indexed by the entry's number itself, not by its place in the list, so count
    // entries need count + 1 slots and slot 0 belongs to no entry numbered from 1.
    m_words.g_pFlags[0].emplace(static_cast<size_t>(count) + 1, 0);
    m_words.g_nFlagCount[0] = count;
    for (int32_t n : numbers) (*m_words.g_pFlags[0])[static_cast<size_t>(n)] = 1;
  }

  WordData m_words;  // level 0 selected
  Batch m_batch;
};

TEST_F(BatchTest, HundredEntriesMaxWordThirtyGivesThirtyDistinctInFileOrder) {
  MakeWords(100);
  SeedRandom(7);
  // The return value is the number of mastered entries left out, not the size of the batch, hence
  // 0 here.
  EXPECT_EQ(RebuildBatch(m_words, m_batch, 30), 0);
  const std::vector<int32_t> got = Numbers(m_batch.g_listPending);
  ASSERT_EQ(got.size(), 30u);
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
  EXPECT_EQ(std::set<int32_t>(got.begin(), got.end()).size(), 30u);
  EXPECT_TRUE(m_batch.g_listShown.empty());
  // Another seed gives another choice.
  SeedRandom(8);
  RebuildBatch(m_words, m_batch, 30);
  EXPECT_NE(Numbers(m_batch.g_listPending), got);
}

TEST_F(BatchTest, FewerCandidatesThanMaxWordTakesThemAllWithoutDrawing) {
  MakeWords(12);
  SeedRandom(1);
  EXPECT_EQ(RebuildBatch(m_words, m_batch, 30), 0);
  EXPECT_EQ(Numbers(m_batch.g_listPending), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  // No number was drawn.
  const int32_t next = NextRandom();
  SeedRandom(1);
  EXPECT_EQ(NextRandom(), next);
}

TEST_F(BatchTest, MasteredEntriesAreCountedAndLeftOut) {
  MakeWords(6);
  Master({2, 5}, 6);
  EXPECT_EQ(RebuildBatch(m_words, m_batch, 30), 2);
  EXPECT_EQ(Numbers(m_batch.g_listPending), (std::vector<int32_t>{1, 3, 4, 6}));
  // Another level's flags do not count.
  m_words.g_nCurLevel = 1;
  EXPECT_EQ(RebuildBatch(m_words, m_batch, 30), 0);
  EXPECT_EQ(m_batch.g_listPending.size(), 6u);
}

TEST_F(BatchTest, AllMasteredGivesEmptyBatch) {
  MakeWords(3);
  Master({1, 2, 3}, 3);
  // An entry is put into the shown list beforehand, to see that a rebuild empties that list even
  // when nothing is left to choose.
  m_batch.g_listShown.push_back(m_words.g_listWords[0]);
  EXPECT_EQ(RebuildBatch(m_words, m_batch, 30), 3);
  EXPECT_TRUE(m_batch.g_listPending.empty());
  EXPECT_TRUE(m_batch.g_listShown.empty());
}

// A maximum of zero means an empty batch, not one without a limit.
TEST_F(BatchTest, MaxWordZeroDropsEverything) {
  MakeWords(5);
  EXPECT_EQ(RebuildBatch(m_words, m_batch, 0), 0);
  EXPECT_TRUE(m_batch.g_listPending.empty());
}

TEST_F(BatchTest, RebuildLeavesCurrentEntryAndBatchOverFlag) {
  MakeWords(5);
  // 99 is not among the numbers 1 to 5, so it can only survive if the rebuild leaves the current
  // entry alone.
  m_words.g_curEntry.nNumber = 99;
  m_batch.g_bBatchOver = true;
  RebuildBatch(m_words, m_batch, 2);
  EXPECT_EQ(m_words.g_curEntry.nNumber, 99);
  EXPECT_TRUE(m_batch.g_bBatchOver);
}

TEST_F(BatchTest, SameChoiceAsLiteralRemovalForManySeedsAndSizes) {
  // The cases include empty lists, maxima of zero, equal to the size, one below it and above it,
  // where nothing is drawn.
  struct Case {
    int size;
    uint32_t maxWord;
  } cases[] = {{0, 0},   {0, 30},   {1, 0},    {1, 1},     {2, 1},      {7, 0},     {10, 9},
               {31, 30}, {100, 30}, {100, 99}, {257, 1},   {1000, 30},  {1000, 500}, {1000, 2000},
               {300, 128},   {300, 129},  {4097, 4096}, {40000, 30}, {40000, 39000}, {70000, 1000}};
  for (const Case& c : cases) {
    MakeWords(c.size);
    std::vector<int32_t> all = Numbers(m_words.g_listWords);
    // Each literal removal shifts the entries behind it, so the cost grows with size times
    // removals; the largest lists therefore run with two seeds instead of 25.
    const int seeds = c.size > 10000 ? 2 : 25;
    for (int seed = 0; seed < seeds; ++seed) {
      SeedRandom(static_cast<uint32_t>(seed * 7919 + c.size));
      const std::vector<int32_t> expected = LiteralBatch(all, c.maxWord);
      // Drawing one more number shows where the generator stands. A picker that chose the same
      // entries with more or fewer draws would fail the second comparison below.
      const int32_t expectedNext = NextRandom();
      SeedRandom(static_cast<uint32_t>(seed * 7919 + c.size));
      RebuildBatch(m_words, m_batch, c.maxWord);
      ASSERT_EQ(Numbers(m_batch.g_listPending), expected) << "size " << c.size << " max " << c.maxWord << " seed " << seed;
      // The generator is left where the literal removals leave it.
      ASSERT_EQ(NextRandom(), expectedNext) << "size " << c.size << " max " << c.maxWord;
    }
  }
}

TEST_F(BatchTest, SameChoiceAsLiteralRemovalWithMasteredEntriesMixedIn) {
  MakeWords(500);
  m_words.g_pFlags[0].emplace(501, 0);
  m_words.g_nFlagCount[0] = 500;
  std::vector<int32_t> candidates;
  for (int32_t n = 1; n <= 500; ++n) {
    if (n % 3 == 0) (*m_words.g_pFlags[0])[static_cast<size_t>(n)] = 1;
    else candidates.push_back(n);
  }
  for (uint32_t seed = 100; seed < 120; ++seed) {
    SeedRandom(seed);
    const std::vector<int32_t> expected = LiteralBatch(candidates, 40);
    SeedRandom(seed);
    // 166 of the numbers 1 to 500 divide by three, which leaves 334 candidates. The random
    // positions must count only those: an index that also counted mastered entries would choose
    // others than the literal removals do.
    EXPECT_EQ(RebuildBatch(m_words, m_batch, 40), 166);
    EXPECT_EQ(Numbers(m_batch.g_listPending), expected);
  }
}

// A level loaded from its file makes only the entries a batch keeps; the
// batch is the same as the literal removals, with or without flags.
TEST_F(BatchTest, ALoadedLevelGivesTheLiteralBatchAndMakesOnlyTheEntriesKept) {
  testing::TempDir dir;
  Text text;
  std::vector<int32_t> all;
  for (int32_t n = 1; n <= 5000; ++n) {
    text += FromUtf8(std::to_string(n) + "\tword " + std::to_string(n) + "\treading\tnote\t7\r\n");
    all.push_back(n);
  }
  testing::WriteBytes(dir.path() / "level.txt", testing::Utf16LeWithBom(text));
  for (uint32_t seed = 1; seed <= 5; ++seed) {
    // The level is loaded again for each seed, so that each round starts from a freshly loaded
    // list.
    ASSERT_EQ(LoadWordList(m_words, dir.path() / "level.txt"), WordFileRead::kOk);
    SeedRandom(seed);
    const std::vector<int32_t> expected = LiteralBatch(all, 30);
    const int32_t expectedNext = NextRandom();
    SeedRandom(seed);
    EXPECT_EQ(RebuildBatch(m_words, m_batch, 30), 0);
    ASSERT_EQ(Numbers(m_batch.g_listPending), expected) << seed;
    EXPECT_EQ(NextRandom(), expectedNext) << seed;
    // The word carries its own number, so this shows that the text of a kept entry was taken from
    // the right line of the file.
    EXPECT_EQ(m_batch.g_listPending[0].strWord, FromUtf8("word " + std::to_string(expected[0])));
    EXPECT_FALSE(m_words.g_listWords.IsWhole());  // the other entries were never made
  }
  // With flags every entry is read once.
  Master({2, 3, 4999}, 5000);
  std::vector<int32_t> candidates;
  for (int32_t n : all) {
    if (n != 2 && n != 3 && n != 4999) candidates.push_back(n);
  }
  SeedRandom(9);
  const std::vector<int32_t> expected = LiteralBatch(candidates, 30);
  SeedRandom(9);
  EXPECT_EQ(RebuildBatch(m_words, m_batch, 30), 3);
  EXPECT_EQ(Numbers(m_batch.g_listPending), expected);
  // Whether an entry is mastered depends on its number, which has to be read from the file first;
  // with flags present the list therefore ends up whole.
  EXPECT_TRUE(m_words.g_listWords.IsWhole());
  // Switched to with its flags, the level is cut at once: the same batch.
  ASSERT_EQ(LoadWordList(m_words, dir.path() / "level.txt"), WordFileRead::kOk);
  // The flags from above are still set when the level is loaded again, so the list is whole before
  // any rebuild.
  EXPECT_TRUE(m_words.g_listWords.IsWhole());
  SeedRandom(9);
  EXPECT_EQ(RebuildBatch(m_words, m_batch, 30), 3);
  EXPECT_EQ(Numbers(m_batch.g_listPending), expected);
}

TEST_F(BatchTest, DrawEntryMovesRandomEntryToCurrentAndShown) {
  MakeWords(5);
  m_words.g_listWords[2].SetPos(u"7");
  RebuildBatch(m_words, m_batch, 30);
  m_words.g_nCurLevel = 3;  // the level the entries belong to
  std::vector<int32_t> drawn;
  for (int i = 0; i < 5; ++i) {
    SeedRandom(static_cast<uint32_t>(i));
    // This repeats the draw ahead of time: one random number modulo the pending size. The seed is
    // then set again so that DrawEntry gets the same number.
    const size_t k = static_cast<size_t>(NextRandom()) % m_batch.g_listPending.size();
    const int32_t expected = m_batch.g_listPending[k].nNumber;
    SeedRandom(static_cast<uint32_t>(i));
    // The entries have no reading, so the old value must be overwritten by an empty one; the
    // current entry is replaced as a whole.
    m_words.g_curEntry.strReading = u"stale";
    DrawEntry(m_words, m_batch);
    EXPECT_EQ(m_words.g_curEntry.nNumber, expected);
    EXPECT_TRUE(m_words.g_curEntry.strReading.empty());
    EXPECT_EQ(m_words.g_nCurEntryLevel, 3);
    drawn.push_back(expected);
  }
  EXPECT_TRUE(m_batch.g_listPending.empty());
  EXPECT_EQ(Numbers(m_batch.g_listShown), drawn);
  EXPECT_EQ(m_batch.g_listShown.back().nNumber, m_words.g_curEntry.nNumber);
  // The entry numbered 3 is the only one given a position. Its place in the drawing order is
  // looked up to check that the position went with it into the shown list.
  const auto it = std::find(drawn.begin(), drawn.end(), 3);
  EXPECT_EQ(m_batch.g_listShown[static_cast<size_t>(it - drawn.begin())].PosView(), u"7");
  // An empty pending list draws nothing.
  const WordEntry before = m_words.g_curEntry;
  // With nothing pending the size is zero and no index can be taken from it, so the call must
  // leave the current entry and the shown list as they are.
  DrawEntry(m_words, m_batch);
  EXPECT_EQ(m_words.g_curEntry.nNumber, before.nNumber);
  EXPECT_EQ(m_batch.g_listShown.size(), 5u);
}

TEST_F(BatchTest, CopiesAreIndependent) {
  MakeWords(2);
  RebuildBatch(m_words, m_batch, 30);
  DrawEntry(m_words, m_batch);
  m_words.g_curEntry.strWord.clear();  // as marking does
  EXPECT_EQ(m_batch.g_listShown.back().strWord, u"w");
  for (const WordEntry& e : m_words.g_listWords) EXPECT_EQ(e.strWord, u"w");
}

TEST_F(BatchTest, RefillKeepsShownOrderAndLeavesMasteredOut) {
  testing::TempDir dir;
  MakeWords(3);
  RebuildBatch(m_words, m_batch, 30);
  SeedRandom(11);
  DrawEntry(m_words, m_batch);
  DrawEntry(m_words, m_batch);
  int mastered = 0;
  ASSERT_TRUE(MarkCurrentMastered(m_words, mastered, dir.path()));  // the second one drawn
  // Marking clears the word but leaves the number, which is still needed to find the entry among
  // the shown ones.
  const int32_t markedNumber = m_words.g_curEntry.nNumber;
  DrawEntry(m_words, m_batch);
  const std::vector<int32_t> shown = Numbers(m_batch.g_listShown);
  // The mastered entry is counted and dropped for good: the refill looks up the flags by number,
  // although the shown copy was made before the marking.
  EXPECT_EQ(RefillFromShown(m_words, m_batch), 1);
  std::vector<int32_t> expected;
  for (int32_t n : shown) {
    if (n != markedNumber) expected.push_back(n);
  }
  EXPECT_EQ(Numbers(m_batch.g_listPending), expected);
  EXPECT_TRUE(m_batch.g_listShown.empty());
  // Without a flag array every shown entry comes back.
  DropProgress(m_words, 0);
  DrawEntry(m_words, m_batch);
  DrawEntry(m_words, m_batch);
  EXPECT_EQ(RefillFromShown(m_words, m_batch), 0);
  // Two come back, not three: dropping the progress does not return the entry that the earlier
  // refill had already taken out of the batch.
  EXPECT_EQ(m_batch.g_listPending.size(), 2u);
}

TEST_F(BatchTest, EntryNumberedZeroNeverLeavesTheBatch) {
  testing::TempDir dir;
  MakeWords(2);
  m_words.g_listWords[0].nNumber = 0;
  Master({2}, 2);
  EXPECT_EQ(RebuildBatch(m_words, m_batch, 30), 1);
  ASSERT_EQ(m_batch.g_listPending.size(), 1u);
  DrawEntry(m_words, m_batch);
  int mastered = 0;
  // Number 0 cannot be marked, so no flag ever takes this entry out and the refill puts it back.
  EXPECT_FALSE(MarkCurrentMastered(m_words, mastered, dir.path()));
  EXPECT_EQ(RefillFromShown(m_words, m_batch), 0);
  EXPECT_EQ(m_batch.g_listPending.size(), 1u);
}

TEST_F(BatchTest, AFreshBatchIsEmptyAndTwoBatchesKeepTheirOwnEntries) {
  MakeWords(4);
  RebuildBatch(m_words, m_batch, 30);
  DrawEntry(m_words, m_batch);
  m_batch.g_bBatchOver = true;

  // A second level's word data and batch, alive at the same time.
  WordData other;
  Batch otherBatch;
  EXPECT_TRUE(otherBatch.g_listPending.empty());
  EXPECT_TRUE(otherBatch.g_listShown.empty());
  EXPECT_FALSE(otherBatch.g_bBatchOver);
  // The second level has another number and no flags, so an entry or level stored in common by
  // both batches would show in the checks on either side.
  other.g_nCurLevel = 1;
  SplitWordText(other.g_listWords, u"7\tother\n");
  EXPECT_EQ(RebuildBatch(other, otherBatch, 30), 0);
  DrawEntry(other, otherBatch);
  EXPECT_EQ(other.g_curEntry.nNumber, 7);
  EXPECT_EQ(other.g_nCurEntryLevel, 1);

  // The first keeps its own entries and state.
  EXPECT_EQ(m_batch.g_listPending.size(), 3u);
  ASSERT_EQ(m_batch.g_listShown.size(), 1u);
  EXPECT_EQ(m_batch.g_listShown[0].nNumber, m_words.g_curEntry.nNumber);
  EXPECT_NE(m_words.g_curEntry.nNumber, 7);
  EXPECT_EQ(m_words.g_nCurEntryLevel, 0);
  EXPECT_TRUE(m_batch.g_bBatchOver);
}

// Due entries lead the batch in the order given; a number the list no
// longer has (its word file changed) leaves its place to a new entry.
TEST_F(BatchTest, DueEntriesLeadAndAMissingOneLeavesItsPlaceToANewEntry) {
  MakeWords(10);
  Master({2, 5, 7}, 10);
  SeedRandom(3);
  // The result 3 counts the mastered entries of the level, not the due ones placed. Of four places
  // 5, 2 and 7 take three; 99 is not in the list and uses up none, so the fourth goes to an entry
  // not yet mastered.
  EXPECT_EQ(RebuildBatchWithReviews(m_words, m_batch, 4, {5, 99, 2, 7}), 3);
  const std::vector<int32_t> got = Numbers(m_batch.g_listPending);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(std::vector<int32_t>(got.begin(), got.begin() + 3), (std::vector<int32_t>{5, 2, 7}));
  EXPECT_FALSE(IsMastered(m_words, 0, got[3]));
  EXPECT_EQ(m_batch.g_reviews, (std::unordered_set<int32_t>{2, 5, 7}));
  // At most the batch size of them; a new batch forgets the old reviews.
  EXPECT_EQ(RebuildBatchWithReviews(m_words, m_batch, 2, {7, 5, 2}), 3);
  EXPECT_EQ(Numbers(m_batch.g_listPending), (std::vector<int32_t>{7, 5}));
  EXPECT_EQ(m_batch.g_reviews, (std::unordered_set<int32_t>{5, 7}));
  RebuildBatch(m_words, m_batch, 30);
  EXPECT_TRUE(m_batch.g_reviews.empty());
}

}  // namespace
}  // namespace velmarind
