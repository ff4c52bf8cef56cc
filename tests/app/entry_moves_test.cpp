// Entries that move to another list take their mastered flag along: the
// table of moves, the carrying of flags between progress files, and an
// update of a folder from the release before the English levels were cut
// by band.
#include "app/entry_moves.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/level_setup.h"
#include "core/codec.h"
#include "core/files.h"
#include "support/test_support.h"

namespace velmarind {
namespace {

namespace fs = std::filesystem;
using testing::ProgressWith;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

std::set<int32_t> MasteredIn(const fs::path& file) {
  std::set<int32_t> mastered;
  const std::string bytes = ReadBytes(file);
  for (size_t slot = 1; 4 * slot + 4 <= bytes.size(); ++slot) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[4 * slot + i])) << (8 * i);
    if (v != 0) mastered.insert(static_cast<int32_t>(slot));
  }
  return mastered;
}

TEST(ParseEntryMovesTest, ReadsFourFieldsAndLeavesOutWhatItCannotRead) {
  struct Case {
    const char* line;
    bool read;
  };
  const Case cases[] = {
      {"EnglishCET6.txt\t4097\tEnglishCET4.dat\t5354", true},
      {"EnglishCET6.txt\t4097\tEnglishCET4.dat\t5354\r", true},  // CR LF line end
      {"# old file, number, new file, number", false},
      {"", false},
      {"EnglishCET6.txt\t4097\tEnglishCET4.dat", false},           // three fields
      {"EnglishCET6.txt\t4097\tEnglishCET4.dat\t5354\tx", false},  // five
      {"EnglishCET6.txt\t0\tEnglishCET4.dat\t5354", false},        // no entry 0
      {"EnglishCET6.txt\t-3\tEnglishCET4.dat\t5354", false},
      {"EnglishCET6.txt\t4097\tEnglishCET4.dat\t1048576", false},  // beyond any progress file
      {"EnglishCET6.txt\t12a\tEnglishCET4.dat\t5354", false},
      {"../EnglishCET6.txt\t4097\tEnglishCET4.dat\t5354", false},  // a path, not a word file
      {"\t4097\tEnglishCET4.dat\t5354", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::vector<EntryMove> moves = ParseEntryMoves(std::string(c.line) + "\n");
    ASSERT_EQ(moves.size(), c.read ? 1u : 0u);
    if (c.read) {
      EXPECT_EQ(moves[0], (EntryMove{"EnglishCET6.txt", 4097, "EnglishCET4.dat", 5354}));
    }
  }
  // Order kept, no line end after the last.
  EXPECT_EQ(ParseEntryMoves("a.txt\t1\tb.txt\t2\nbad\nb.txt\t3\ta.txt\t9"),
            (std::vector<EntryMove>{{"a.txt", 1, "b.txt", 2}, {"b.txt", 3, "a.txt", 9}}));
}

// A folder with three levels: a.txt (level 1), b.txt (2), c.txt (3).
class CarryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes(folder.DatFile("Velmarind.ini"),
               "[Word]\nCount=3\nWA1=甲级\nWB1=a.txt\nWA2=乙级\nWB2=b.txt\nWA3=丙级\nWB3=c.txt\n");
  }
  fs::path Progress(int level) const { return folder.DatFile("WordK" + std::to_string(level) + ".dat"); }
  TempDir dir;
  ProgramFolder folder{dir.path() / "portable", {}};
};

TEST_F(CarryTest, EachMasteredEntryGetsItsFlagAtItsNewPlace) {
  WriteBytes(Progress(1), ProgressWith(10, {2, 3, 7}));
  WriteBytes(Progress(2), ProgressWith(6, {5}));
  WriteBytes(Progress(3), ProgressWith(4, {1}));
  WriteBytes(EntryMovesPath(folder),
             "# moves\n"
             "a.txt\t2\tb.txt\t20\n"      // mastered: to level 2, which has no progress file yet
             "a.txt\t4\tb.txt\t21\n"      // not mastered: nothing
             "a.txt\t7\tc.txt\t9\n"       // mastered: level 3's file grows to 9
             "b.txt\t5\tc.txt\t9\n"       // the same entry from where it was before: counted once
             "a.txt\t3\tgone.txt\t5\n"    // a level the user's list lacks
             "c.txt\t1\ta.txt\t11\n");    // the other way, beyond level 1's count
  CarriedMoves carried;
  ASSERT_TRUE(CarryMovedProgress(folder, &carried));
  EXPECT_EQ(MasteredIn(Progress(1)), (std::set<int32_t>{2, 3, 7, 11}));  // old flags stay
  EXPECT_EQ(MasteredIn(Progress(2)), (std::set<int32_t>{5, 20}));
  EXPECT_EQ(MasteredIn(Progress(3)), (std::set<int32_t>{1, 9}));
  EXPECT_EQ(carried.entries, (std::vector<EntryMove>{{"a.txt", 2, "b.txt", 20}, {"a.txt", 7, "c.txt", 9},
                                                      {"b.txt", 5, "c.txt", 9}, {"c.txt", 1, "a.txt", 11}}));
  EXPECT_EQ(carried.levels, (std::vector<CarriedLevel>{{u"乙级", 1}, {u"丙级", 1}, {u"甲级", 1}}));
  EXPECT_EQ(ReadBytes(CarriedMovesPath(folder)), "carried\t7\ncards\t0\n");  // the table's lines
}

TEST_F(CarryTest, MovesAreCarriedOnceAndOnlyTheTablesNewRowsLater) {
  WriteBytes(Progress(1), ProgressWith(5, {1, 2}));
  WriteBytes(EntryMovesPath(folder), "a.txt\t1\tb.txt\t1\n");
  ASSERT_TRUE(CarryMovedProgress(folder));
  ASSERT_EQ(MasteredIn(Progress(2)), (std::set<int32_t>{1}));
  // The learner starts level 2 over: the flag does not come back.
  fs::remove(Progress(2));
  CarriedMoves carried;
  ASSERT_TRUE(CarryMovedProgress(folder, &carried));
  EXPECT_TRUE(carried.Empty());
  EXPECT_FALSE(fs::exists(Progress(2)));
  // A later version appends a move: only that one is carried.
  WriteBytes(EntryMovesPath(folder), "a.txt\t1\tb.txt\t1\na.txt\t2\tb.txt\t2\n");
  ASSERT_TRUE(CarryMovedProgress(folder, &carried));
  EXPECT_EQ(MasteredIn(Progress(2)), (std::set<int32_t>{2}));
  EXPECT_EQ(carried.entries, (std::vector<EntryMove>{{"a.txt", 2, "b.txt", 2}}));
  // An older version's shorter table after that carries nothing.
  WriteBytes(EntryMovesPath(folder), "a.txt\t1\tb.txt\t1\n");
  ASSERT_TRUE(CarryMovedProgress(folder, &carried));
  EXPECT_TRUE(carried.Empty());
  EXPECT_EQ(ReadBytes(CarriedMovesPath(folder)), "carried\t2\ncards\t0\n");
}

TEST_F(CarryTest, AFlagThatCannotBeSavedIsCarriedAgainAtTheNextStart) {
  WriteBytes(Progress(1), ProgressWith(5, {1}));
  WriteBytes(EntryMovesPath(folder), "a.txt\t1\tb.txt\t3\n");
  // A full disk: no write gets through.
  SetWriteFault(WriteStep::kWrite, ENOSPC);
  const bool ok = CarryMovedProgress(folder);
  SetWriteFault(WriteStep::kNone, 0);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(fs::exists(CarriedMovesPath(folder)));
  CarriedMoves carried;
  ASSERT_TRUE(CarryMovedProgress(folder, &carried));
  EXPECT_EQ(MasteredIn(Progress(2)), (std::set<int32_t>{3}));
  EXPECT_EQ(carried.entries.size(), 1u);
}

TEST_F(CarryTest, AProgressFileThatCannotBeReadIsNeverWrittenOver) {
  WriteBytes(Progress(1), ProgressWith(5, {1, 2}));
  WriteBytes(EntryMovesPath(folder), "a.txt\t1\tb.txt\t3\na.txt\t2\tc.txt\t4\n");
  // Level 2's progress file is a FIFO, level 3's a folder: nothing can
  // read them, and neither may be replaced by a file that holds the carried
  // flag only.
  ASSERT_EQ(::mkfifo(Progress(2).c_str(), 0600), 0);
  fs::create_directories(Progress(3));
  CarriedMoves carried;
  EXPECT_FALSE(CarryMovedProgress(folder, &carried));
  EXPECT_TRUE(fs::is_fifo(Progress(2)));
  EXPECT_TRUE(fs::is_directory(Progress(3)));
  EXPECT_TRUE(carried.Empty());
  EXPECT_FALSE(fs::exists(CarriedMovesPath(folder)));
  // Once they can be read, the moves arrive.
  fs::remove(Progress(2));
  fs::remove(Progress(3));
  ASSERT_TRUE(CarryMovedProgress(folder, &carried));
  EXPECT_EQ(MasteredIn(Progress(2)), (std::set<int32_t>{3}));
  EXPECT_EQ(MasteredIn(Progress(3)), (std::set<int32_t>{4}));
}

// The cards follow the flags: the lines whose flags were carried and whose
// cards have not moved yet, by the two counts of dat/Velmarind.moved.
TEST_F(CarryTest, CardsAreToMoveForTheLinesWhoseFlagsWereCarried) {
  WriteBytes(EntryMovesPath(folder), "# moves\na.txt\t1\tb.txt\t1\na.txt\t2\tb.txt\t2\nbad line\nc.txt\t3\ta.txt\t9\n");
  const EntryMove m1{"a.txt", 1, "b.txt", 1}, m2{"a.txt", 2, "b.txt", 2}, m3{"c.txt", 3, "a.txt", 9};
  struct Case {
    const char* name;
    const char* counts;  // nullptr: no file
    std::vector<EntryMove> moves;
    size_t through;
  };
  const Case cases[] = {
      {"nothing carried yet", nullptr, {}, 0},
      {"carried by a version that moved no cards", "carried\t5\n", {m1, m2, m3}, 5},
      {"all moved", "carried\t5\ncards\t5\n", {}, 0},
      {"the lines appended since", "carried\t5\ncards\t2\n", {m2, m3}, 5},
      {"not beyond the flags carried", "carried\t2\ncards\t0\n", {m1}, 2},
      {"a count at no line's start is no count", "carried\t5\nxcards\t5\n", {m1, m2, m3}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(CarriedMovesPath(folder));
    if (c.counts) WriteBytes(CarriedMovesPath(folder), c.counts);
    const CardMoves todo = CardMovesToDo(folder);
    EXPECT_EQ(todo.moves, c.moves);
    EXPECT_EQ(todo.through, c.through);
  }
  // Noting the cards keeps the count of flags, and carrying the flags of
  // lines appended later keeps the count of cards.
  WriteBytes(CarriedMovesPath(folder), "carried\t5\n");
  ASSERT_TRUE(NoteCardsMoved(folder, 5));
  EXPECT_EQ(ReadBytes(CarriedMovesPath(folder)), "carried\t5\ncards\t5\n");
  EXPECT_TRUE(CardMovesToDo(folder).moves.empty());
  WriteBytes(EntryMovesPath(folder), ReadBytes(EntryMovesPath(folder)) + "a.txt\t3\tc.txt\t4\n");
  ASSERT_TRUE(CarryMovedProgress(folder));
  EXPECT_EQ(ReadBytes(CarriedMovesPath(folder)), "carried\t6\ncards\t5\n");
  const CardMoves todo = CardMovesToDo(folder);
  EXPECT_EQ(todo.moves, (std::vector<EntryMove>{{"a.txt", 3, "c.txt", 4}}));
  EXPECT_EQ(todo.through, 6u);
}

TEST_F(CarryTest, WithoutATableNothingIsWritten) {
  WriteBytes(Progress(1), ProgressWith(5, {1}));
  CarriedMoves carried;
  ASSERT_TRUE(CarryMovedProgress(folder, &carried));
  EXPECT_TRUE(carried.Empty());
  EXPECT_FALSE(fs::exists(CarriedMovesPath(folder)));
  EXPECT_EQ(MasteredIn(Progress(1)), (std::set<int32_t>{1}));
}

// An installed copy's user folder as the release before left it: the eight
// levels of that release (the GRE level did not exist), its CET-6 and
// advanced lists, and progress with flags on entries that this release
// moves. The update brings the ninth level and carries every flag.
TEST(UpdateFromTheReleaseBeforeTest, MovedEntriesArriveMasteredInTheirNewLevels) {
  const fs::path built = fs::path(VELMARIND_TOOL_PATH).parent_path().parent_path() / "program";
  ASSERT_TRUE(fs::exists(built / "dat/Velmarind.moves")) << built;
  TempDir dir;
  const ProgramFolder folder{dir.path() / "user", dir.path() / "share"};
  fs::create_directories(folder.shipped);
  fs::copy(built / "dat", folder.shipped / "dat");
  // The shipped settings file as it ships, not as the build's program left it.
  const std::string shippedIni = ReadBytes(fs::path(VELMARIND_SOURCE_DIR) / "resources/dat/Velmarind.ini");
  WriteBytes(folder.shipped / "dat/Velmarind.ini", shippedIni);
  const std::string table = ReadBytes(built / "dat/Velmarind.moves");
  const std::vector<EntryMove> moves = ParseEntryMoves(table);
  ASSERT_GT(moves.size(), 3000u);

  // The release before: its settings file (eight levels) and a record of
  // the copies it made; every list it gave as it was then.
  std::string ini = shippedIni;
  const size_t nine = ini.find("WA9=");
  ASSERT_NE(nine, std::string::npos);
  ini = ini.substr(0, nine);
  ini.replace(ini.find("Count=9"), 7, "Count=8");
  WriteBytes(folder.DatFile("Velmarind.ini"), ini);
  for (const char* name : {"JapaneseN5.txt", "EnglishCET4.dat", "French.txt", "German.txt", "Korean.txt",
                           "JapaneseN4.txt", "EnglishCET6.txt", "EnglishAdvanced.txt"}) {
    WriteBytes(folder.DatFile(name), ReadBytes(built / "dat" / name));
  }
  // Progress on CET-4 (level 2), CET-6 (7) and the advanced level (8):
  // flags on every third old number that moves, and on entries that stay.
  const std::map<std::string, int> level = {{"EnglishCET4.dat", 2}, {"EnglishCET6.txt", 7},
                                            {"EnglishAdvanced.txt", 8}, {"EnglishGRE.txt", 9}};
  std::map<int, std::set<int32_t>> before = {{2, {1}}, {7, {2}}, {8, {}}};  // apple, abbreviation stay
  for (const EntryMove& m : moves) {
    if (m.fromNumber % 3 == 0 && level.count(m.fromFile) != 0) before[level.at(m.fromFile)].insert(m.fromNumber);
  }
  std::map<int, std::set<int32_t>> want = before;
  std::map<int, std::set<int32_t>> arriving;  // an entry moved twice arrives once
  size_t carried = 0;
  for (const EntryMove& m : moves) {
    if (m.fromNumber % 3 != 0 || level.count(m.fromFile) == 0) continue;
    want[level.at(m.toFile)].insert(m.toNumber);
    arriving[level.at(m.toFile)].insert(m.toNumber);
    ++carried;
  }
  ASSERT_FALSE(arriving[2].empty());
  ASSERT_FALSE(arriving[7].empty());
  ASSERT_FALSE(arriving[8].empty());
  ASSERT_FALSE(arriving[9].empty());
  for (const auto& [n, flags] : before) {
    WriteBytes(folder.DatFile("WordK" + std::to_string(n) + ".dat"), ProgressWith(6000, flags));
  }

  ShippedUpdate update;
  ASSERT_TRUE(UpdateFromShipped(folder, &update, "1.4"));
  EXPECT_EQ(update.levels, std::vector<Text>{u"英语GRE词汇"});
  for (const auto& [n, flags] : want) {
    EXPECT_EQ(MasteredIn(folder.DatFile("WordK" + std::to_string(n) + ".dat")), flags) << "level " << n;
  }
  EXPECT_EQ(update.moved.entries.size(), carried);

  const Text notice = ShippedUpdateNotice(update);
  EXPECT_NE(notice.find(u"已掌握的单词都保留了"), Text::npos) << ToUtf8(notice);
  EXPECT_NE(notice.find(u"英语四级(CET-4) " + FromUtf8(std::to_string(arriving[2].size())) + u" 个"), Text::npos)
      << ToUtf8(notice);
  EXPECT_NE(notice.find(u"英语GRE词汇 " + FromUtf8(std::to_string(arriving[9].size())) + u" 个"), Text::npos)
      << ToUtf8(notice);
  EXPECT_EQ(notice.find(u".txt"), Text::npos) << ToUtf8(notice);

  // The next start carries nothing more and says nothing.
  ASSERT_TRUE(UpdateFromShipped(folder, &update, "1.4"));
  EXPECT_TRUE(update.Empty());
  EXPECT_TRUE(ShippedUpdateNotice(update).empty());
}

}  // namespace
}  // namespace velmarind
