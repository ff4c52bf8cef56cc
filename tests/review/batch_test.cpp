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
    const size_t k = static_cast<size_t>(NextRandom()) % pending.size();
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(k));
  }
  return pending;
}

class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWordData();
    ResetBatch();
    g_nCurLevel = 0;
  }
  void TearDown() override {
    ResetBatch();
    ResetWordData();
  }
  // Entries numbered 1..n (each number once).
  static void MakeWords(int n) {
    g_listWords.clear();
    g_listWords.reserve(static_cast<size_t>(n));
    for (int i = 1; i <= n; ++i) {
      WordEntry e;
      e.nNumber = i;
      e.strWord = u"w";
      g_listWords.push_back(std::move(e));
    }
  }
  static void Master(std::initializer_list<int32_t> numbers, int32_t count) {
    g_pFlags[0].emplace(static_cast<size_t>(count) + 1, 0);
    g_nFlagCount[0] = count;
    for (int32_t n : numbers) (*g_pFlags[0])[static_cast<size_t>(n)] = 1;
  }
};

TEST_F(BatchTest, HundredEntriesMaxWordThirtyGivesThirtyDistinctInFileOrder) {
  MakeWords(100);
  SeedRandom(7);
  EXPECT_EQ(RebuildBatch(30), 0);
  const std::vector<int32_t> got = Numbers(g_listPending);
  ASSERT_EQ(got.size(), 30u);
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
  EXPECT_EQ(std::set<int32_t>(got.begin(), got.end()).size(), 30u);
  EXPECT_TRUE(g_listShown.empty());
  // Another seed gives another choice.
  SeedRandom(8);
  RebuildBatch(30);
  EXPECT_NE(Numbers(g_listPending), got);
}

TEST_F(BatchTest, FewerCandidatesThanMaxWordTakesThemAllWithoutDrawing) {
  MakeWords(12);
  SeedRandom(1);
  EXPECT_EQ(RebuildBatch(30), 0);
  EXPECT_EQ(Numbers(g_listPending), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  // No number was drawn.
  const int32_t next = NextRandom();
  SeedRandom(1);
  EXPECT_EQ(NextRandom(), next);
}

TEST_F(BatchTest, MasteredEntriesAreCountedAndLeftOut) {
  MakeWords(6);
  Master({2, 5}, 6);
  EXPECT_EQ(RebuildBatch(30), 2);
  EXPECT_EQ(Numbers(g_listPending), (std::vector<int32_t>{1, 3, 4, 6}));
  // Another level's flags do not count.
  g_nCurLevel = 1;
  EXPECT_EQ(RebuildBatch(30), 0);
  EXPECT_EQ(g_listPending.size(), 6u);
}

TEST_F(BatchTest, AllMasteredGivesEmptyBatch) {
  MakeWords(3);
  Master({1, 2, 3}, 3);
  g_listShown.push_back(g_listWords[0]);
  EXPECT_EQ(RebuildBatch(30), 3);
  EXPECT_TRUE(g_listPending.empty());
  EXPECT_TRUE(g_listShown.empty());
}

TEST_F(BatchTest, MaxWordZeroDropsEverything) {
  MakeWords(5);
  EXPECT_EQ(RebuildBatch(0), 0);
  EXPECT_TRUE(g_listPending.empty());
}

TEST_F(BatchTest, RebuildLeavesCurrentEntryAndBatchOverFlag) {
  MakeWords(5);
  g_curEntry.nNumber = 99;
  g_bBatchOver = true;
  RebuildBatch(2);
  EXPECT_EQ(g_curEntry.nNumber, 99);
  EXPECT_TRUE(g_bBatchOver);
}

TEST_F(BatchTest, SameChoiceAsLiteralRemovalForManySeedsAndSizes) {
  struct Case {
    int size;
    uint32_t maxWord;
  } cases[] = {{0, 0},   {0, 30},   {1, 0},    {1, 1},     {2, 1},      {7, 0},     {10, 9},
               {31, 30}, {100, 30}, {100, 99}, {257, 1},   {1000, 30},  {1000, 500}, {1000, 2000},
               {300, 128},   {300, 129},  {4097, 4096}, {40000, 30}, {40000, 39000}, {70000, 1000}};
  for (const Case& c : cases) {
    MakeWords(c.size);
    std::vector<int32_t> all = Numbers(g_listWords);
    const int seeds = c.size > 10000 ? 2 : 25;
    for (int seed = 0; seed < seeds; ++seed) {
      SeedRandom(static_cast<uint32_t>(seed * 7919 + c.size));
      const std::vector<int32_t> expected = LiteralBatch(all, c.maxWord);
      const int32_t expectedNext = NextRandom();
      SeedRandom(static_cast<uint32_t>(seed * 7919 + c.size));
      RebuildBatch(c.maxWord);
      ASSERT_EQ(Numbers(g_listPending), expected) << "size " << c.size << " max " << c.maxWord << " seed " << seed;
      // The generator is left where the literal removals leave it.
      ASSERT_EQ(NextRandom(), expectedNext) << "size " << c.size << " max " << c.maxWord;
    }
  }
}

TEST_F(BatchTest, SameChoiceAsLiteralRemovalWithMasteredEntriesMixedIn) {
  MakeWords(500);
  g_pFlags[0].emplace(501, 0);
  g_nFlagCount[0] = 500;
  std::vector<int32_t> candidates;
  for (int32_t n = 1; n <= 500; ++n) {
    if (n % 3 == 0) (*g_pFlags[0])[static_cast<size_t>(n)] = 1;
    else candidates.push_back(n);
  }
  for (uint32_t seed = 100; seed < 120; ++seed) {
    SeedRandom(seed);
    const std::vector<int32_t> expected = LiteralBatch(candidates, 40);
    SeedRandom(seed);
    EXPECT_EQ(RebuildBatch(40), 166);
    EXPECT_EQ(Numbers(g_listPending), expected);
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
  testing::WriteBytes("level.txt", testing::Utf16LeWithBom(text));
  for (uint32_t seed = 1; seed <= 5; ++seed) {
    ASSERT_EQ(LoadWordList("level.txt"), WordFileRead::kOk);
    SeedRandom(seed);
    const std::vector<int32_t> expected = LiteralBatch(all, 30);
    const int32_t expectedNext = NextRandom();
    SeedRandom(seed);
    EXPECT_EQ(RebuildBatch(30), 0);
    ASSERT_EQ(Numbers(g_listPending), expected) << seed;
    EXPECT_EQ(NextRandom(), expectedNext) << seed;
    EXPECT_EQ(g_listPending[0].strWord, FromUtf8("word " + std::to_string(expected[0])));
    EXPECT_FALSE(g_listWords.IsWhole());  // the other entries were never made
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
  EXPECT_EQ(RebuildBatch(30), 3);
  EXPECT_EQ(Numbers(g_listPending), expected);
  EXPECT_TRUE(g_listWords.IsWhole());
  // Switched to with its flags, the level is cut at once: the same batch.
  ASSERT_EQ(LoadWordList("level.txt"), WordFileRead::kOk);
  EXPECT_TRUE(g_listWords.IsWhole());
  SeedRandom(9);
  EXPECT_EQ(RebuildBatch(30), 3);
  EXPECT_EQ(Numbers(g_listPending), expected);
}

TEST_F(BatchTest, DrawEntryMovesRandomEntryToCurrentAndShown) {
  MakeWords(5);
  g_listWords[2].SetPos(u"7");
  RebuildBatch(30);
  g_nCurLevel = 3;  // the level the entries belong to
  std::vector<int32_t> drawn;
  for (int i = 0; i < 5; ++i) {
    SeedRandom(static_cast<uint32_t>(i));
    const size_t k = static_cast<size_t>(NextRandom()) % g_listPending.size();
    const int32_t expected = g_listPending[k].nNumber;
    SeedRandom(static_cast<uint32_t>(i));
    g_curEntry.strReading = u"stale";
    DrawEntry();
    EXPECT_EQ(g_curEntry.nNumber, expected);
    EXPECT_TRUE(g_curEntry.strReading.empty());
    EXPECT_EQ(g_nCurEntryLevel, 3);
    drawn.push_back(expected);
  }
  EXPECT_TRUE(g_listPending.empty());
  EXPECT_EQ(Numbers(g_listShown), drawn);
  EXPECT_EQ(g_listShown.back().nNumber, g_curEntry.nNumber);
  const auto it = std::find(drawn.begin(), drawn.end(), 3);
  EXPECT_EQ(g_listShown[static_cast<size_t>(it - drawn.begin())].PosView(), u"7");
  // An empty pending list draws nothing.
  const WordEntry before = g_curEntry;
  DrawEntry();
  EXPECT_EQ(g_curEntry.nNumber, before.nNumber);
  EXPECT_EQ(g_listShown.size(), 5u);
}

TEST_F(BatchTest, CopiesAreIndependent) {
  MakeWords(2);
  RebuildBatch(30);
  DrawEntry();
  g_curEntry.strWord.clear();  // as marking does
  EXPECT_EQ(g_listShown.back().strWord, u"w");
  for (const WordEntry& e : g_listWords) EXPECT_EQ(e.strWord, u"w");
}

TEST_F(BatchTest, RefillKeepsShownOrderAndLeavesMasteredOut) {
  testing::TempDir dir;
  MakeWords(3);
  RebuildBatch(30);
  SeedRandom(11);
  DrawEntry();
  DrawEntry();
  int mastered = 0;
  ASSERT_TRUE(MarkCurrentMastered(mastered));  // the second one drawn
  const int32_t markedNumber = g_curEntry.nNumber;
  DrawEntry();
  const std::vector<int32_t> shown = Numbers(g_listShown);
  EXPECT_EQ(RefillFromShown(), 1);
  std::vector<int32_t> expected;
  for (int32_t n : shown) {
    if (n != markedNumber) expected.push_back(n);
  }
  EXPECT_EQ(Numbers(g_listPending), expected);
  EXPECT_TRUE(g_listShown.empty());
  // Without a flag array every shown entry comes back.
  DropProgress(0);
  DrawEntry();
  DrawEntry();
  EXPECT_EQ(RefillFromShown(), 0);
  EXPECT_EQ(g_listPending.size(), 2u);
}

TEST_F(BatchTest, EntryNumberedZeroNeverLeavesTheBatch) {
  MakeWords(2);
  g_listWords[0].nNumber = 0;
  Master({2}, 2);
  EXPECT_EQ(RebuildBatch(30), 1);
  ASSERT_EQ(g_listPending.size(), 1u);
  DrawEntry();
  int mastered = 0;
  EXPECT_FALSE(MarkCurrentMastered(mastered));
  EXPECT_EQ(RefillFromShown(), 0);
  EXPECT_EQ(g_listPending.size(), 1u);
}

TEST_F(BatchTest, ResetBatchEmptiesListsAndClearsFlag) {
  MakeWords(4);
  RebuildBatch(30);
  DrawEntry();
  g_bBatchOver = true;
  ResetBatch();
  EXPECT_TRUE(g_listPending.empty());
  EXPECT_TRUE(g_listShown.empty());
  EXPECT_FALSE(g_bBatchOver);
}

}  // namespace
}  // namespace velmarind
