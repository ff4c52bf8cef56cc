// The review session without a window: its start-up from the settings
// file, the level switch, a level added while it runs, the answers of a
// balloon, the reset and the exit's save, as seen in the files it leaves.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "app/session.h"
#include "app/session_stats.h"
#include "core/files.h"
#include "core/random.h"
#include "support/fake_speaker.h"
#include "support/fake_bubble_host.h"
#include "support/fixed_clock.h"
#include "support/test_support.h"
#include "schedule/review_store.h"
#include "words/progress.h"
#include "words/word_file.h"

namespace velmarind {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::Utf16LeWithBom;
using testing::WriteBytes;

// A settings file with two levels, English first; level 2 has entry 1
// mastered.
constexpr char kTwoLevels[] =
    "[Setting]\nTime1=7\nTime2=9\nMaxWord=2\nAutoRun=0\nSpeak=1\nFlag1=3\nFlag2=12\nCurWord=2\n"
    "[Word]\nCount=2\nWA1=英语四级\nWB1=en.txt\nWA2=日语一\nWB2=ja.txt\n";

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.root = dir.path();
    WriteBytes(Dat("en.txt"), Utf16LeWithBom(u"1\tcat\t/kæt/\t猫\tn.\n2\tdog\t/dɒɡ/\t狗\tn.\n"));
    WriteBytes(Dat("ja.txt"), Utf16LeWithBom(u"1\t猫\tねこ\tcat\n2\t犬\tいぬ\tdog\n3\t鳥\tとり\tbird\n"));
    WriteBytes(Dat("WordK2.dat"), std::string("\0\0\0\0\1\0\0\0", 8));
  }
  void TearDown() override { SetWriteFault(WriteStep::kNone, 0); }

  std::filesystem::path Dat(const char* name) const { return dir.path() / "dat" / name; }
  std::string Settings() const { return ReadBytes(Dat("Velmarind.ini")); }

  // The start-up as the dialog runs it; the level chosen. Its first half
  // (before the first show), then the review store.
  int FirstHalf(Session& session) {
    session.Open();
    session.LoadLevels();
    boxes = session.ReadDisplayBoxes();
    const int level = session.StartLevel();
    session.SelectLevel(level);
    return level;
  }
  int StartUp(Session& session) {
    const int level = FirstHalf(session);
    session.OpenReviewStore();
    return level;
  }

  TempDir dir;
  ProgramFolder folder;
  FakeBubbleHost host;
  FakeSpeaker speaker;
  DisplayBoxes boxes;
};

TEST_F(SessionTest, StartUpReadsTheNumbersTheLevelsTheirFlagsAndTheChosenLevel) {
  WriteBytes(Dat("Velmarind.ini"), kTwoLevels);
  Session session(host, speaker, folder);
  EXPECT_EQ(StartUp(session), 1);
  EXPECT_EQ(session.Numbers().time1, 7u);
  EXPECT_EQ(session.Numbers().time2, 9u);
  EXPECT_EQ(session.Numbers().maxWord, 2u);
  EXPECT_FALSE(session.AutoRun());
  EXPECT_TRUE(session.Speech().Enabled());
  EXPECT_TRUE(boxes.twoParts);
  EXPECT_TRUE(boxes.part1.word);
  ASSERT_EQ(session.Levels().size(), 2u);
  EXPECT_EQ(session.Levels()[1].name, u"日语一");
  EXPECT_EQ(session.Levels()[1].file, u"ja.txt");
  EXPECT_EQ(session.Speech().LanguageOfLevel(0), LevelLanguage::kEnglish);
  EXPECT_EQ(session.Words().g_nLevelCount, 2);
  EXPECT_EQ(session.Words().g_nCurLevel, 1);
  EXPECT_EQ(session.Words().g_listWords.size(), 3u);
  EXPECT_TRUE(IsMastered(session.Words(), 1, 1));
  // Two not mastered, and the batch size is 2.
  EXPECT_EQ(session.CurrentBatch().g_listPending.size(), 2u);
  EXPECT_EQ(session.MasteredCount(), 1);
}

TEST_F(SessionTest, ALevelSwitchReadsTheLevelAndOnlyAnotherListedLevelSwitches) {
  WriteBytes(Dat("Velmarind.ini"), kTwoLevels);
  Session session(host, speaker, folder);
  StartUp(session);
  for (int index : {1, -1, 2, 256}) {
    SCOPED_TRACE(index);
    const LevelSwitch none = session.SelectLevel(index);
    EXPECT_FALSE(none.switched);
    EXPECT_EQ(session.Words().g_nCurLevel, 1);
  }
  const LevelSwitch change = session.SelectLevel(0);
  EXPECT_TRUE(change.switched);
  EXPECT_FALSE(change.refused);
  EXPECT_EQ(change.mastered, 0);
  EXPECT_EQ(session.Words().g_nCurLevel, 0);
  EXPECT_EQ(session.Words().g_listWords.size(), 2u);
  EXPECT_EQ(session.CurrentBatch().g_listPending.size(), 2u);
}

TEST_F(SessionTest, AScrambledFileWithABadTrailerIsRefused) {
  WriteBytes(Dat("Velmarind.ini"), "[Setting]\nCurWord=1\n[Word]\nCount=1\nWA1=英语\nWB1=en.dat\n");
  WriteBytes(Dat("en.dat"), Utf16LeWithBom(u"1\tcat\n"));  // plain bytes, no trailer
  Session session(host, speaker, folder);
  session.Open();
  session.LoadLevels();
  const LevelSwitch change = session.SelectLevel(session.StartLevel());
  EXPECT_TRUE(change.switched);
  EXPECT_TRUE(change.refused);
  EXPECT_TRUE(session.Words().g_listWords.empty());
}

TEST_F(SessionTest, ACurWordNamingNoLevelSelectsNoneAndTheExitStoresThat) {
  WriteBytes(Dat("Velmarind.ini"), "[Setting]\nCurWord=9\n[Word]\nCount=2\nWA1=a\nWB1=en.txt\nWA2=b\nWB2=ja.txt\n");
  Session session(host, speaker, folder);
  EXPECT_EQ(StartUp(session), -1);
  EXPECT_EQ(session.Words().g_nCurLevel, -1);
  EXPECT_TRUE(session.SaveOnExit(boxes).ok);
  EXPECT_NE(Settings().find("CurWord=0\n"), std::string::npos) << Settings();
}

TEST_F(SessionTest, TheExitStoresTheSettingsInOrderOnceThenEveryLevelsProgress) {
  WriteBytes(Dat("Velmarind.ini"), "[Setting]\nCurWord=2\n[Word]\nCount=2\nWA1=a\nWB1=en.txt\nWA2=b\nWB2=ja.txt\n");
  Session session(host, speaker, folder);
  StartUp(session);
  session.Numbers().time1 = 3;
  DisplayBoxes shown;
  shown.twoParts = true;
  shown.part2.pos = true;
  const SaveResult saved = session.SaveOnExit(shown);
  EXPECT_TRUE(saved.ok);
  EXPECT_EQ(saved.firstFailure, 0);
  const std::string ini = Settings();
  const size_t f1 = ini.find("Flag1=1\n"), f2 = ini.find("Flag2=16\n"), cw = ini.find("CurWord=2\n"),
               t1 = ini.find("Time1=3\n"), t2 = ini.find("Time2=5\n"), mw = ini.find("MaxWord=30\n");
  ASSERT_NE(f1, std::string::npos) << ini;
  ASSERT_NE(mw, std::string::npos) << ini;
  EXPECT_LT(f1, f2);
  EXPECT_LT(f2, t1);
  EXPECT_LT(cw, t1);
  EXPECT_LT(t1, t2);
  EXPECT_LT(t2, mw);
  // Level 2's progress is written back and dropped; level 1 had none.
  EXPECT_EQ(ReadBytes(Dat("WordK2.dat")), std::string("\0\0\0\0\1\0\0\0", 8));
  EXPECT_FALSE(std::filesystem::exists(Dat("WordK1.dat")));
  EXPECT_FALSE(HasMasteredFlags(session.Words(), 1));
  EXPECT_TRUE(session.Ended());
  // Once: a second exit writes nothing and answers as the first did; a
  // change noted after it is not stored.
  std::filesystem::remove(Dat("Velmarind.ini"));
  session.NoteSettings({{u"Time1", 8}});
  EXPECT_TRUE(session.StoreNoted());
  EXPECT_TRUE(session.SaveOnExit(shown).ok);
  EXPECT_FALSE(std::filesystem::exists(Dat("Velmarind.ini")));
}

TEST_F(SessionTest, WhatWasNeverReadIsNeverWrittenBack) {
  WriteBytes(Dat("Velmarind.ini"), "[Setting]\nFlag1=3\nFlag2=12\nCurWord=2\n");
  {
    // Before the start-up: nothing at all.
    Session session(host, speaker, folder);
    EXPECT_TRUE(session.SaveOnExit(DisplayBoxes{}).ok);
    EXPECT_EQ(Settings(), "[Setting]\nFlag1=3\nFlag2=12\nCurWord=2\n");
  }
  // The settings read, the boxes and the level not yet: the numbers only.
  Session session(host, speaker, folder);
  session.Open();
  EXPECT_TRUE(session.SaveOnExit(DisplayBoxes{}).ok);
  const std::string ini = Settings();
  EXPECT_NE(ini.find("Flag1=3\nFlag2=12\nCurWord=2\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Time1=5\n"), std::string::npos) << ini;
}

TEST_F(SessionTest, AFailedExitSaveNamesItsFirstCauseAndKeepsNothingBack) {
  WriteBytes(Dat("Velmarind.ini"), kTwoLevels);
  Session session(host, speaker, folder);
  StartUp(session);
  SetWriteFault(WriteStep::kWrite, ENOSPC);
  const SaveResult saved = session.SaveOnExit(boxes);
  SetWriteFault(WriteStep::kNone, 0);
  EXPECT_FALSE(saved.ok);
  EXPECT_EQ(saved.firstFailure, ENOSPC);
  // The files stay as they were.
  EXPECT_EQ(Settings(), kTwoLevels);
  EXPECT_EQ(ReadBytes(Dat("WordK2.dat")), std::string("\0\0\0\0\1\0\0\0", 8));
}

TEST_F(SessionTest, ABalloonClickMarksTheShownEntryAndItsLevelIsSavedAtOnce) {
  WriteBytes(Dat("Velmarind.ini"), "[Setting]\nMaxWord=1\nCurWord=1\n[Word]\nCount=1\nWA1=英语\nWB1=en.txt\n");
  Session session(host, speaker, folder);
  StartUp(session);
  ASSERT_TRUE(session.PrepareRun().rebuilt == false);
  session.StartCycle();
  session.Tick();  // part 1: an entry is drawn and shown
  const int32_t shown = session.Words().g_curEntry.nNumber;
  ASSERT_GT(shown, 0);
  session.MarkCurrentMastered();
  // Saved before the exit: a new session reads the flag.
  Session next(host, speaker, folder);
  StartUp(next);
  EXPECT_TRUE(IsMastered(next.Words(), 0, shown));
  EXPECT_EQ(next.MasteredCount(), 1);
}

TEST_F(SessionTest, ARunWithAnotherBatchSizeBuildsANewBatchAndStoresTheSize) {
  WriteBytes(Dat("Velmarind.ini"), "[Setting]\nMaxWord=1\nCurWord=2\n[Word]\nCount=2\nWA1=a\nWB1=en.txt\nWA2=b\nWB2=ja.txt\n");
  Session session(host, speaker, folder);
  StartUp(session);
  EXPECT_EQ(session.CurrentBatch().g_listPending.size(), 1u);
  EXPECT_FALSE(session.PrepareRun().rebuilt);
  session.Numbers().maxWord = 5;
  const RunPreparation run = session.PrepareRun();
  EXPECT_TRUE(run.rebuilt);
  EXPECT_FALSE(run.maxWordNotStored);
  EXPECT_EQ(run.mastered, 1);
  EXPECT_EQ(session.CurrentBatch().g_listPending.size(), 2u);
  EXPECT_NE(Settings().find("MaxWord=5\n"), std::string::npos) << Settings();
  EXPECT_FALSE(session.PrepareRun().rebuilt);
}

TEST_F(SessionTest, AResetDropsTheLevelsFlagsAndItsFile) {
  WriteBytes(Dat("Velmarind.ini"), kTwoLevels);
  Session session(host, speaker, folder);
  StartUp(session);
  const LevelReset reset = session.ResetLevel();
  EXPECT_EQ(reset.mastered, 0);
  EXPECT_EQ(reset.removeError, 0);
  EXPECT_EQ(reset.file, Dat("WordK2.dat"));
  EXPECT_FALSE(std::filesystem::exists(Dat("WordK2.dat")));
  EXPECT_FALSE(HasMasteredFlags(session.Words(), 1));
  // A level without a file: nothing to remove, nothing failed.
  session.SelectLevel(0);
  EXPECT_EQ(session.ResetLevel().removeError, 0);
}

TEST_F(SessionTest, ALevelAddedWhileRunningIsListedStoredAndReadyAtOnce) {
  WriteBytes(Dat("Velmarind.ini"), kTwoLevels);
  WriteBytes(Dat("fr.txt"), Utf16LeWithBom(u"1\tchat\t\tcat\n2\tchien\t\tdog\n"));
  // A progress file of an earlier list with that number is read with it.
  WriteBytes(Dat("WordK3.dat"), std::string("\0\0\0\0\0\0\0\0\1\0\0\0", 12));
  Session session(host, speaker, folder);
  StartUp(session);
  const AddedLevel added = session.AddLevel(u"法语", u"fr.txt");
  EXPECT_EQ(added.result, AddLevelResult::kAdded);
  EXPECT_EQ(added.index, 2);
  ASSERT_EQ(session.Levels().size(), 3u);
  EXPECT_EQ(session.Levels()[2].name, u"法语");
  EXPECT_EQ(session.Words().g_nLevelCount, 3);
  EXPECT_EQ(session.Words().g_nCurLevel, 1);  // the selected level stays
  EXPECT_NE(Settings().find("WA3=法语\nWB3=fr.txt\n"), std::string::npos) << Settings();
  EXPECT_NE(Settings().find("Count=3\n"), std::string::npos) << Settings();
  const LevelSwitch change = session.SelectLevel(2);
  EXPECT_TRUE(change.switched);
  EXPECT_EQ(change.mastered, 1);
  EXPECT_EQ(session.Words().g_listWords.size(), 2u);

  // Refused: a file listed already, a name that fits no key.
  EXPECT_EQ(session.AddLevel(u"again", u"fr.txt").result, AddLevelResult::kAlreadyListed);
  EXPECT_EQ(session.AddLevel(u"", u"de.txt").result, AddLevelResult::kBadName);
  EXPECT_EQ(session.Levels().size(), 3u);
  // The exit saves the new level's progress with the others.
  EXPECT_TRUE(session.SaveOnExit(boxes).ok);
  EXPECT_EQ(ReadBytes(Dat("WordK3.dat")), std::string("\0\0\0\0\0\0\0\0\1\0\0\0", 12));
}

TEST_F(SessionTest, ChangesNotedAreStoredTogetherAndFailedOnesStayNoted) {
  WriteBytes(Dat("Velmarind.ini"), kTwoLevels);
  Session session(host, speaker, folder);
  StartUp(session);
  session.NoteSettings({{u"Time1", 4}});
  session.NoteSettings({{u"Time1", 6}, {u"Time2", 8}});
  SetWriteFault(WriteStep::kWrite, ENOSPC);
  EXPECT_FALSE(session.StoreNoted());
  SetWriteFault(WriteStep::kNone, 0);
  EXPECT_EQ(Settings(), kTwoLevels);
  EXPECT_TRUE(session.StoreNoted());
  EXPECT_NE(Settings().find("Time1=6\nTime2=8\n"), std::string::npos) << Settings();
  EXPECT_TRUE(session.SetAutoRun(true));
  EXPECT_TRUE(session.SetSpeaking(false));
  EXPECT_FALSE(session.Speech().Enabled());
  EXPECT_NE(Settings().find("AutoRun=1\n"), std::string::npos) << Settings();
  EXPECT_NE(Settings().find("Speak=0\n"), std::string::npos) << Settings();
}

// The typing drill's recall box: off when the file has no Recall line; a
// click is stored with the next StoreNoted, as Recall alone, and read back
// by the next start.
TEST_F(SessionTest, TheRecallBoxIsReadAndStoredAloneWithTheNextStore) {
  WriteBytes(Dat("Velmarind.ini"), kTwoLevels);
  {
    Session session(host, speaker, folder);
    StartUp(session);
    EXPECT_FALSE(session.Recall());
    session.SetRecall(true);
    EXPECT_TRUE(session.Recall());
    EXPECT_EQ(Settings(), kTwoLevels);  // noted, not yet written
    EXPECT_TRUE(session.StoreNoted());
    std::string expected = kTwoLevels;
    expected.insert(expected.find("[Word]"), "Recall=1\n");
    EXPECT_EQ(Settings(), expected);
  }
  Session next(host, speaker, folder);
  StartUp(next);
  EXPECT_TRUE(next.Recall());
  next.SetRecall(false);
  EXPECT_TRUE(next.StoreNoted());
  EXPECT_NE(Settings().find("Recall=0\n"), std::string::npos) << Settings();
}

// Reviews: Review=1 read at Open, the store made beside the settings; a flag
// from before reviews gets its card at the first Start (not on the way to
// the first show), and is due the next day, when Start puts it first in the
// batch; the reset takes its card; the option is stored alone.
TEST_F(SessionTest, ReviewsComeIntoTheBatchAtStartAndGoWithTheReset) {
  std::string settings = kTwoLevels;
  settings.insert(settings.find("[Word]"), "Review=1\n");
  WriteBytes(Dat("Velmarind.ini"), settings);
  constexpr int64_t kDay0Noon = int64_t{20458} * 86400 + 43200;
  testing::FixedClock clock(kDay0Noon);
  {
    Session session(host, speaker, folder, &clock);
    FirstHalf(session);
    EXPECT_FALSE(session.Reviews().HasStore());  // not on the way to the first show
    session.OpenReviewStore();
    EXPECT_TRUE(session.Reviews().Active());
    EXPECT_TRUE(session.ReviewStoreProblem().empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / kReviewStoreFile));
    EXPECT_FALSE(session.Reviews().Store()->Card({"ja.txt", 1}));  // not read before Start
    session.PrepareRun();
    const std::optional<CardState> card = session.Reviews().Store()->Card({"ja.txt", 1});
    ASSERT_TRUE(card);
    EXPECT_EQ(card->due, 20459);
    EXPECT_TRUE(session.CurrentBatch().g_reviews.empty());
  }
  clock.Set(kDay0Noon + 86400);
  Session session(host, speaker, folder, &clock);
  StartUp(session);
  EXPECT_TRUE(session.CurrentBatch().g_reviews.empty());
  const RunPreparation run = session.PrepareRun();
  EXPECT_TRUE(run.rebuilt);
  ASSERT_FALSE(session.CurrentBatch().g_listPending.empty());
  EXPECT_EQ(session.CurrentBatch().g_listPending.front().nNumber, 1);
  EXPECT_EQ(session.CurrentBatch().g_reviews, (std::unordered_set<int32_t>{1}));

  session.ResetLevel();
  EXPECT_FALSE(session.Reviews().Store()->Card({"ja.txt", 1}));
  const std::string before = Settings();
  EXPECT_TRUE(session.SetReviewing(false));
  std::string after = Settings();
  const size_t at = after.find("Review=0");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(after.replace(at, 8, "Review=1"), before);  // nothing else changed
}

// Without the key reviews are off and the batches are as they always were;
// a store that cannot be had leaves the reason and no reviews.
TEST_F(SessionTest, WithoutTheKeyReviewsAreOffAndAStoreThatCannotBeOpenedIsReported) {
  WriteBytes(Dat("Velmarind.ini"), kTwoLevels);
  std::filesystem::create_directories(dir.path() / kReviewStoreFile);  // a folder in its place
  Session session(host, speaker, folder);
  StartUp(session);
  EXPECT_FALSE(session.Reviews().Option());
  EXPECT_FALSE(session.Reviews().HasStore());
  EXPECT_FALSE(session.ReviewStoreProblem().empty());
  session.PrepareRun();
  EXPECT_TRUE(session.CurrentBatch().g_reviews.empty());
}

// With reviews off the entries come in the same order whether a store logs
// the masterings or not: the intervals' fuzz draws from a generator of its own.
TEST_F(SessionTest, LoggingMasteringsLeavesTheOrderOfTheEntriesAlone) {
  std::string settings = kTwoLevels;
  settings.replace(settings.find("MaxWord=2"), 9, "MaxWord=3");
  auto run = [&](bool withStore) {
    TempDir other;
    ProgramFolder f;
    f.root = other.path();
    WriteBytes(other.path() / "dat/ja.txt", ReadBytes(Dat("ja.txt")));
    WriteBytes(other.path() / "dat/en.txt", ReadBytes(Dat("en.txt")));
    WriteBytes(other.path() / "dat/Velmarind.ini", settings);
    if (!withStore) std::filesystem::create_directories(other.path() / kReviewStoreFile);  // none can be had
    FakeBubbleHost h;
    h.twoParts = false;
    Session session(h, speaker, f);
    StartUp(session);
    EXPECT_EQ(session.Reviews().HasStore(), withStore);
    SeedRandom(77);
    session.CurrentBatch().g_bBatchOver = true;
    session.PrepareRun();
    std::vector<Text> shown;
    for (int i = 0; i < 8; ++i) {
      h.calls.clear();
      session.Tick();
      for (const auto& c : h.Of(FakeBubbleHost::Kind::Balloon)) shown.push_back(c.text);
      if (i % 2 == 0) session.MarkCurrentMastered();
    }
    return shown;
  };
  const std::vector<Text> logged = run(true);
  EXPECT_FALSE(logged.empty());
  EXPECT_EQ(logged, run(false));
}

}  // namespace
}  // namespace velmarind

namespace velmarind {
namespace {

// The statistics window's source: every level's count read from its word
// file and flags, the mastered list with the entries' texts, the whole log
// and the cards; 取消掌握 takes the card first, then the flag, and logs it.
TEST_F(SessionTest, TheStatisticsSourceCountsListsAndTakesEntriesBack) {
  std::string settings = kTwoLevels;
  settings.insert(settings.find("[Word]"), "Review=1\n");
  WriteBytes(Dat("Velmarind.ini"), settings);
  testing::FixedClock clock(int64_t{20458} * 86400 + 43200);
  Session session(host, speaker, folder, &clock);
  StartUp(session);
  session.PrepareRun();  // the flag of 猫 gets its card
  session.StartCycle();
  session.Tick();
  const int32_t drawn = session.Words().g_curEntry.nNumber;
  ASSERT_NE(drawn, 0);
  ASSERT_NE(drawn, 1);  // 猫 is mastered already
  session.MarkCurrentMastered();

  SessionStats stats(session);
  EXPECT_TRUE(stats.ReviewsOn());
  EXPECT_EQ(stats.Today(), 20458);
  const std::vector<LevelCount> levels = stats.Levels();
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_EQ(levels[0].key, "en.txt");  // not selected: read from its file
  EXPECT_EQ(levels[0].name, u"英语四级");
  EXPECT_EQ(levels[0].total, 2);
  EXPECT_EQ(levels[0].mastered, 0);
  EXPECT_EQ(levels[1].total, 3);
  EXPECT_EQ(levels[1].mastered, 2);
  const std::vector<MasteredEntry> mastered = stats.MasteredEntries(1);
  ASSERT_EQ(mastered.size(), 2u);
  EXPECT_EQ(mastered[0].entry, 1u);
  EXPECT_EQ(mastered[0].word, u"猫");
  EXPECT_EQ(mastered[0].reading, u"ねこ");
  EXPECT_EQ(mastered[0].meaning, u"cat");
  EXPECT_TRUE(stats.MasteredEntries(0).empty());
  EXPECT_TRUE(stats.MasteredEntries(7).empty());

  std::vector<ReviewLogRow> rows;
  std::vector<std::pair<CardKey, CardState>> cards;
  Text why;
  ASSERT_TRUE(stats.ReadHistory(rows, cards, why));
  EXPECT_EQ(cards.size(), 2u);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back().kind, LogKind::FirstMastered);
  EXPECT_EQ(rows.back().entry, static_cast<uint32_t>(drawn));

  const uint32_t back[] = {1};
  ASSERT_TRUE(stats.Unmaster(1, back, why));
  EXPECT_FALSE(session.Reviews().Store()->Card({"ja.txt", 1}));
  EXPECT_EQ(ReadBytes(Dat("WordK2.dat")).substr(4, 4), std::string("\0\0\0\0", 4));
  EXPECT_EQ(stats.Levels()[1].mastered, 1);
  rows.clear();
  cards.clear();
  ASSERT_TRUE(stats.ReadHistory(rows, cards, why));
  EXPECT_EQ(rows.back().kind, LogKind::Unmastered);
  EXPECT_EQ(rows.back().entry, 1u);
  EXPECT_EQ(rows.back().source, AnswerSource::Menu);
  EXPECT_EQ(cards.size(), 1u);
  // An entry that is not mastered is left alone.
  EXPECT_TRUE(stats.Unmaster(1, back, why));
  EXPECT_EQ(stats.Levels()[1].mastered, 1);
}

TEST_F(SessionTest, WithoutAStoreTheStatisticsSourceSaysWhyAndStillTakesFlagsBack) {
  WriteBytes(Dat("Velmarind.ini"), kTwoLevels);
  std::filesystem::create_directories(dir.path() / kReviewStoreFile);  // a folder in its place
  Session session(host, speaker, folder);
  StartUp(session);
  SessionStats stats(session);
  EXPECT_FALSE(stats.ReviewsOn());
  std::vector<ReviewLogRow> rows;
  std::vector<std::pair<CardKey, CardState>> cards;
  Text why;
  EXPECT_FALSE(stats.ReadHistory(rows, cards, why));
  EXPECT_NE(why.find(u"复习记录打不开"), Text::npos);
  const uint32_t back[] = {1};
  EXPECT_TRUE(stats.Unmaster(1, back, why));
  EXPECT_EQ(stats.Levels()[1].mastered, 0);
  EXPECT_EQ(ReadBytes(Dat("WordK2.dat")).substr(4, 4), std::string("\0\0\0\0", 4));
}

}  // namespace
}  // namespace velmarind

namespace velmarind {
namespace {

namespace fs = std::filesystem;

// One statement run on the file by a connection of the test's own.
bool Exec(const fs::path& file, const char* sql) {
  sqlite3* db = nullptr;
  const bool ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
                  sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

std::vector<std::pair<CardKey, CardState>> AllCardsOf(const fs::path& file) {
  OpenResult opened = ReviewStore::Open(file, 0);
  std::vector<std::pair<CardKey, CardState>> cards;
  EXPECT_TRUE(opened.store && opened.store->AllCards(cards)) << opened.reason;
  return cards;
}

std::vector<ReviewLogRow> LogOf(const fs::path& file) {
  OpenResult opened = ReviewStore::Open(file, 0);
  std::vector<ReviewLogRow> rows;
  EXPECT_TRUE(opened.store && opened.store->WholeLog(rows)) << opened.reason;
  return rows;
}

// An installed copy's user folder as the release before left it (eight
// levels, no GRE level), with progress and a review store whose cards sit
// on entries this release moves. The update carries the flags; the first
// start that has the store moves the cards, their schedules as they were.
TEST(SessionAfterAnUpdateTest, MovedEntriesArriveWithTheirCardsAndNothingElseChanges) {
  const fs::path built = fs::path(VELMARIND_TOOL_PATH).parent_path().parent_path() / "program";
  ASSERT_TRUE(fs::exists(built / "dat/Velmarind.moves")) << built;
  testing::TempDir dir;
  const ProgramFolder folder{dir.path() / "user", dir.path() / "share"};
  fs::create_directories(folder.shipped);
  fs::copy(built / "dat", folder.shipped / "dat");
  const std::string shippedIni =
      testing::ReadBytes(fs::path(VELMARIND_SOURCE_DIR) / "resources/dat/Velmarind.ini");
  testing::WriteBytes(folder.shipped / "dat/Velmarind.ini", shippedIni);
  std::string ini = shippedIni.substr(0, shippedIni.find("WA9="));
  ini.replace(ini.find("Count=9"), 7, "Count=8");
  testing::WriteBytes(folder.DatFile("Velmarind.ini"), ini);
  for (const char* name : {"JapaneseN5.txt", "EnglishCET4.dat", "French.txt", "German.txt", "Korean.txt",
                           "JapaneseN4.txt", "EnglishCET6.txt", "EnglishAdvanced.txt"}) {
    fs::copy_file(built / "dat" / name, folder.DatFile(name));
  }

  // Of each kind of move (old list, new list), the first two entries are
  // mastered, the first with a card, the second without (a flag from before
  // reviews); the third is not mastered. Entries that stay: CET-4's 1 and
  // CET-6's 2, with cards.
  const std::map<std::string, int> level = {{"EnglishCET4.dat", 2}, {"EnglishCET6.txt", 7},
                                            {"EnglishAdvanced.txt", 8}, {"EnglishGRE.txt", 9}};
  std::map<int, std::set<int32_t>> flags = {{2, {1}}, {7, {2}}, {8, {}}};
  std::vector<std::pair<CardKey, CardState>> cards;
  std::map<std::pair<std::string, uint32_t>, CardKey> goesTo;  // moved card -> its new key
  std::vector<CardKey> noCard;                                 // mastered, moved, without a card
  std::vector<EntryMove> notMastered;
  auto card = [&cards](const std::string& file, uint32_t entry) {
    CardState c;
    const auto n = static_cast<int32_t>(cards.size());
    c.stability = 2.5 + n;
    c.difficulty = 4.0 + 0.25 * n;
    c.phase = CardPhase::Review;
    c.lastReview = 20440 + n;
    c.scheduledDays = 10 + n;
    c.due = c.lastReview + c.scheduledDays;
    c.reps = 2 + n;
    c.lapses = n % 2;
    cards.push_back({{file, entry}, c});
  };
  card("EnglishCET4.dat", 1);
  card("EnglishCET6.txt", 2);
  std::map<std::pair<std::string, std::string>, int> seen;
  for (const EntryMove& m : ParseEntryMoves(testing::ReadBytes(built / "dat/Velmarind.moves"))) {
    const int nth = seen[{m.fromFile, m.toFile}]++;
    if (nth == 0 || nth == 1) flags[level.at(m.fromFile)].insert(m.fromNumber);
    if (nth == 0) {
      card(m.fromFile, static_cast<uint32_t>(m.fromNumber));
      goesTo[{m.fromFile, static_cast<uint32_t>(m.fromNumber)}] = {m.toFile, static_cast<uint32_t>(m.toNumber)};
    }
    if (nth == 1) noCard.push_back({m.toFile, static_cast<uint32_t>(m.toNumber)});
    if (nth == 2) notMastered.push_back(m);
  }
  ASSERT_EQ(goesTo.size(), 6u);
  for (const auto& [n, set] : flags) {
    testing::WriteBytes(folder.DatFile("WordK" + std::to_string(n) + ".dat"), testing::ProgressWith(6000, set));
  }
  const fs::path storeFile = folder.root / kReviewStoreFile;
  {
    OpenResult opened = ReviewStore::Open(storeFile, 0);
    ASSERT_TRUE(opened.store) << opened.reason;
    std::vector<ReviewLogRow> rows;
    for (const auto& [key, state] : cards) {
      ReviewLogRow row;
      row.time = int64_t{state.lastReview} * 86400 + 43200;
      row.day = state.lastReview;
      row.level = key.level;
      row.entry = key.entry;
      row.kind = LogKind::Review;
      row.rating = static_cast<int32_t>(Rating::Good);
      rows.push_back(row);
    }
    ASSERT_TRUE(opened.store->RecordMany(cards, rows));
  }
  const std::vector<ReviewLogRow> logBefore = LogOf(storeFile);
  // The cards as they must arrive: the moved ones at their new keys. An
  // entry that moved twice before (CET-6 to the advanced list, then on to
  // GRE) has two old places; of its two cards the later answered stays.
  std::map<std::pair<std::string, uint32_t>, CardState> arriving;
  for (const auto& [key, state] : cards) {
    const auto to = goesTo.find({key.level, key.entry});
    const CardKey at = to == goesTo.end() ? key : to->second;
    const auto [it, added] = arriving.emplace(std::pair(at.level, at.entry), state);
    if (!added && it->second.lastReview <= state.lastReview) it->second = state;
  }
  ASSERT_LT(arriving.size(), cards.size());  // such an entry is among them
  std::vector<std::pair<CardKey, CardState>> want;
  for (const auto& [key, state] : arriving) want.push_back({{key.first, key.second}, state});

  ShippedUpdate update;
  ASSERT_TRUE(UpdateFromShipped(folder, &update, "1.4"));
  ASSERT_FALSE(update.moved.Empty());

  // The first start finds a store of a newer version (put back by hand
  // later): it goes on without reviews, and the cards wait.
  ASSERT_TRUE(Exec(storeFile, "PRAGMA user_version = 2"));
  constexpr int64_t kNoon = int64_t{20458} * 86400 + 43200;
  testing::FixedClock clock(kNoon);
  FakeBubbleHost host;
  FakeSpeaker speaker;
  {
    Session session(host, speaker, folder, &clock);
    session.Open();
    session.LoadLevels();
    session.OpenReviewStore();
    EXPECT_FALSE(session.Reviews().HasStore());
  }
  ASSERT_TRUE(Exec(storeFile, "PRAGMA user_version = 1"));
  EXPECT_NE(AllCardsOf(storeFile), want);

  // As the dialog starts: the flags read, then the store opened after the
  // first show (in a copy of the folder).
  {
    const fs::path copy = dir.path() / "copy";
    fs::create_directories(copy);
    fs::copy(folder.root, copy / "user", fs::copy_options::recursive);
    const ProgramFolder copied{copy / "user", folder.shipped};
    const fs::path copiedStore = copied.root / kReviewStoreFile;
    Session session(host, speaker, copied, &clock);
    session.Open();
    session.LoadLevels();
    EXPECT_NE(AllCardsOf(copiedStore), want);
    session.OpenReviewStore();
    EXPECT_EQ(AllCardsOf(copiedStore), want);
  }
  // The store opened before the flags are read: the cards wait for the
  // flags.
  Session session(host, speaker, folder, &clock);
  session.Open();
  session.OpenReviewStore();
  ASSERT_TRUE(session.Reviews().HasStore());
  EXPECT_NE(AllCardsOf(storeFile), want);
  session.LoadLevels();
  EXPECT_EQ(AllCardsOf(storeFile), want);
  // The flags arrived too.
  for (const auto& [from, to] : goesTo) {
    EXPECT_TRUE(IsMastered(session.Words(), level.at(to.level) - 1, static_cast<int32_t>(to.entry))) << to.level;
  }
  for (const EntryMove& m : notMastered) {
    EXPECT_FALSE(IsMastered(session.Words(), level.at(m.toFile) - 1, m.toNumber)) << m.toFile << " " << m.toNumber;
  }
  // The log: what was there, and two rows for each card moved.
  std::vector<ReviewLogRow> log = LogOf(storeFile);
  ASSERT_EQ(log.size(), logBefore.size() + 2 * goesTo.size());
  for (size_t i = 0; i < logBefore.size(); ++i) {
    EXPECT_EQ(std::tie(log[i].level, log[i].entry, log[i].kind, log[i].day),
              std::tie(logBefore[i].level, logBefore[i].entry, logBefore[i].kind, logBefore[i].day));
  }
  for (size_t i = logBefore.size(); i < log.size(); i += 2) {
    EXPECT_EQ(log[i].kind, LogKind::MovedFrom);
    EXPECT_EQ(log[i + 1].kind, LogKind::MovedTo);
    EXPECT_EQ(log[i].source, AnswerSource::Update);
    EXPECT_EQ(log[i].day, 20458);
    EXPECT_EQ((CardKey{log[i + 1].level, log[i + 1].entry}), (goesTo.at({log[i].level, log[i].entry})));
  }

  // The backfill of a level gives cards to its listed flags without one
  // (the entries carried without a card) and leaves the moved cards as
  // they are; the old places of the moved entries get none.
  for (int index : {6, 7, 1}) {
    ASSERT_TRUE(session.SelectLevel(index).switched);
    session.PrepareRun();
  }
  const std::vector<std::pair<CardKey, CardState>> afterBackfill = AllCardsOf(storeFile);
  for (const auto& [key, state] : want) {
    const auto it = std::find_if(afterBackfill.begin(), afterBackfill.end(),
                                 [&key](const auto& c) { return c.first == key; });
    ASSERT_NE(it, afterBackfill.end()) << key.level << " " << key.entry;
    EXPECT_EQ(it->second, state) << key.level << " " << key.entry;
  }
  for (const CardKey& key : noCard) {
    if (key.level == "EnglishGRE.txt") continue;  // not selected
    EXPECT_TRUE(session.Reviews().Store()->Card(key)) << key.level << " " << key.entry;
  }
  for (const auto& [from, to] : goesTo) {
    EXPECT_FALSE(session.Reviews().Store()->Card({from.first, from.second})) << from.first << " " << from.second;
  }
  // A mastering taken back leaves the moved cards alone.
  session.StartCycle();
  session.Tick();
  ASSERT_NE(session.Words().g_curEntry.nNumber, 0);
  session.MarkCurrentMastered();
  EXPECT_TRUE(session.UndoLast());
  EXPECT_EQ(AllCardsOf(storeFile), afterBackfill);

  // The next start moves nothing more.
  const size_t rows = LogOf(storeFile).size();
  Session again(host, speaker, folder, &clock);
  again.Open();
  again.LoadLevels();
  again.OpenReviewStore();
  EXPECT_EQ(AllCardsOf(storeFile), afterBackfill);
  EXPECT_EQ(LogOf(storeFile).size(), rows);
}

}  // namespace
}  // namespace velmarind
