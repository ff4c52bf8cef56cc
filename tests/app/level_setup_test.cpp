// Levels added from outside the dialog: one's own level appended by the
// word-list tool, and the levels of a newer version appended to a user's
// list, never renumbering a level (its progress file goes by its number).
#include "app/level_setup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/codec.h"
#include "support/test_support.h"

namespace velmarind {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TempDir;
using testing::Utf16LeWithBom;
using testing::WriteBytes;

class AppendLevelTest : public ::testing::Test {
 protected:
  fs::path Ini() const { return dir.path() / "Velmarind.ini"; }
  TempDir dir;
};

// Compares the whole file, so a changed line end, a moved key or a lost blank line would show.
// Count goes from 2 to 3 where it stands, and the new pair follows the section's last key with the
// file's own CRLF.
TEST_F(AppendLevelTest, AddsTheNextNumberAndLeavesEveryOtherByte) {
  const std::string before = "[Setting]\r\nTime1=5\r\n\r\n[Word]\r\nCount=2\r\nWA1=日语\r\nWB1=a.txt\r\nWA2=英语\r\nWB2=b.dat\r\n";
  WriteBytes(Ini(), before);
  int number = 0;
  ASSERT_EQ(AppendLevel(CProfile(Ini()), u"我的单词", u"Mine.txt", &number), AddLevelResult::kAdded);
  EXPECT_EQ(number, 3);
  const std::string after = ReadBytes(Ini());
  EXPECT_EQ(after, "[Setting]\r\nTime1=5\r\n\r\n[Word]\r\nCount=3\r\nWA1=日语\r\nWB1=a.txt\r\nWA2=英语\r\nWB2=b.dat\r\n"
                   "WA3=我的单词\r\nWB3=Mine.txt\r\n");
  // Read through a new CProfile, so the levels come from the file. The list counts from 0 and the
  // keys from 1: levels[2] is WA3 and WB3.
  const std::vector<ListedLevel> levels = ListedLevels(CProfile(Ini()));
  ASSERT_EQ(levels.size(), 3u);
  EXPECT_EQ(levels[2].name, u"我的单词");
  EXPECT_EQ(levels[2].file, u"Mine.txt");
}

TEST_F(AppendLevelTest, KeepsTheFilesEncodingAndStartsAListWhereThereIsNone) {
  WriteBytes(Ini(), Utf16LeWithBom(u"[Setting]\nTime1=5\n"));
  ASSERT_EQ(AppendLevel(CProfile(Ini()), u"法语二", u"French2.txt"), AddLevelResult::kAdded);
  // With no [Word] section the level gets number 1 and the section is made at the end. Count is a
  // new key here, so it stands after the pair instead of being replaced in place. The byte order
  // mark, UTF-16 and bare LF line ends stay.
  EXPECT_EQ(ReadBytes(Ini()), Utf16LeWithBom(u"[Setting]\nTime1=5\n[Word]\nWA1=法语二\nWB1=French2.txt\nCount=1\n"));
}

TEST_F(AppendLevelTest, RefusesWhatTheListCannotHoldAndChangesNothing) {
  // Count alone makes this list full; it holds no level entries at all.
  std::string full = "[Word]\nCount=256\n";
  struct Case {
    const char* name;
    std::string ini;
    // The name and the file handed to AppendLevel. A name with a line break would put a line of
    // its own into the file, here a second "Count=9", and a file must be a plain name without a
    // folder.
    Text level;
    Text file;
    AddLevelResult expected;
  } cases[] = {
      {"empty name", "[Word]\nCount=1\nWB1=a.txt\n", u"", u"b.txt", AddLevelResult::kBadName},
      {"line break in the name", "[Word]\nCount=0\n", u"a\nCount=9", u"b.txt", AddLevelResult::kBadName},
      {"blank at the name's end", "[Word]\nCount=0\n", u"mine ", u"b.txt", AddLevelResult::kBadName},
      {"name too long", "[Word]\nCount=0\n", Text(256, u'x'), u"b.txt", AddLevelResult::kBadName},
      {"file in a folder", "[Word]\nCount=0\n", u"mine", u"../b.txt", AddLevelResult::kBadFile},
      {"empty file", "[Word]\nCount=0\n", u"mine", u"", AddLevelResult::kBadFile},
      {"file already listed", "[Word]\nCount=2\nWB1=a.txt\nWB2=b.txt\n", u"again", u"b.txt",
       AddLevelResult::kAlreadyListed},
      {"a full list", full, u"mine", u"b.txt", AddLevelResult::kFull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each row, so that the byte comparison below is against this row's own text.
    WriteBytes(Ini(), c.ini);
    EXPECT_EQ(AppendLevel(CProfile(Ini()), c.level, c.file), c.expected);
    EXPECT_EQ(ReadBytes(Ini()), c.ini);
  }
  // No folder to write in.
  EXPECT_EQ(AppendLevel(CProfile(dir.path() / "none/Velmarind.ini"), u"mine", u"b.txt"),
            AddLevelResult::kWriteFailed);
}

TEST_F(AppendLevelTest, ARunningProgramsLaterWritesKeepTheNewLevel) {
  WriteBytes(Ini(), "[Setting]\nTime1=5\n[Word]\nCount=1\nWA1=日语\nWB1=a.txt\n");
  // The program read its settings at its start and writes them at its end.
  const CProfile program(Ini());
  // This read matters: the program now knows the list with Count=1, before the other profile
  // appends to it.
  ASSERT_EQ(program.GetInt(u"Word", u"Count", 0), 1);
  ASSERT_EQ(AppendLevel(CProfile(Ini()), u"我的单词", u"Mine.txt"), AddLevelResult::kAdded);
  ASSERT_TRUE(program.WriteInt(u"Setting", u"Time1", 9));
  ASSERT_TRUE(program.WriteInt(u"Setting", u"CurWord", 1));
  // Had the program written back what it read at its start, Count would be 1 again and WB2 gone.
  // Its writes must change their own keys in the file as it stands now, including CurWord, which
  // the file did not have.
  const CProfile after(Ini());
  EXPECT_EQ(after.GetInt(u"Setting", u"Time1", 0), 9);
  EXPECT_EQ(after.GetInt(u"Word", u"Count", 0), 2);
  EXPECT_EQ(after.GetString(u"Word", u"WB2", u""), u"Mine.txt");
}

// A user's folder made by an older version, and the shipped data of a newer one.
class ShippedLevelsTest : public ::testing::Test {
 protected:
  // Fills the shipped side alone; a test that needs a user's list writes it itself. Each file's
  // content is its own letter, so a copy can be told by its bytes.
  void SetUp() override {
    WriteBytes(folder.shipped / "dat/Velmarind.ini",
               "[Word]\nCount=3\nWA1=日语初级\nWB1=a.txt\nWA2=英语\nWB2=b.dat\nWA3=德语入门\nWB3=c.txt\n");
    WriteBytes(folder.shipped / "dat/a.txt", "a");
    WriteBytes(folder.shipped / "dat/b.dat", "b");
    WriteBytes(folder.shipped / "dat/c.txt", "c");
  }
  fs::path Ini() const { return folder.DatFile("Velmarind.ini"); }
  // Must stay declared before folder, whose initializer calls dir.path(): members are initialized
  // in the order of their declaration.
  TempDir dir;
  ProgramFolder folder{dir.path() / "user", dir.path() / "share"};
};

TEST_F(ShippedLevelsTest, NewShippedLevelsGoAtTheEndOfTheUsersOwnList) {
  // The user renamed level 2 and added a level of his own as level 3.
  WriteBytes(Ini(), "[Setting]\nCurWord=3\n[Word]\nCount=3\nWA1=日语初级\nWB1=a.txt\nWA2=我的英语\nWB2=b.dat\n"
                    "WA3=我的单词\nWB3=Mine.txt\n");
  // Progress goes by level number. If the shipped level 3, c.txt, took its own number here, it
  // would pick up the progress made in Mine.txt.
  WriteBytes(folder.DatFile("WordK3.dat"), "progress of Mine.txt");
  ShippedUpdate update;
  ASSERT_TRUE(UpdateFromShipped(folder, &update));
  const std::vector<ListedLevel> levels = ListedLevels(CProfile(Ini()));
  // Three of the user's and one new. Shipped levels are matched by file, not by name: the renamed
  // level 2 still lists b.dat, so 英语 is not added a second time.
  ASSERT_EQ(levels.size(), 4u);
  EXPECT_EQ(levels[1].name, u"我的英语");
  EXPECT_EQ(levels[2].file, u"Mine.txt");
  EXPECT_EQ(levels[3].name, u"德语入门");
  EXPECT_EQ(levels[3].file, u"c.txt");
  // The word file must come along with its entry, or the new level would have nothing to open in
  // the user's folder.
  EXPECT_EQ(ReadBytes(folder.DatFile("c.txt")), "c");
  EXPECT_EQ(ReadBytes(folder.DatFile("WordK3.dat")), "progress of Mine.txt");
  EXPECT_EQ(update.levels, std::vector<Text>{u"德语入门"});
  const Text notice = ShippedUpdateNotice(update);
  EXPECT_NE(notice.find(u"新增级别: 德语入门"), Text::npos) << ToUtf8(notice);

  // Offered once: a level the user then removes does not come back.
  ASSERT_TRUE(UpdateFromShipped(folder, &update));
  EXPECT_TRUE(update.Empty());
  EXPECT_TRUE(ShippedUpdateNotice(update).empty());
  // Lowering Count from 4 to 3 is how the level is removed here. The next update must go by its
  // record of levels already offered, since by the list alone c.txt would look new.
  ASSERT_TRUE(CProfile(Ini()).WriteInt(u"Word", u"Count", 3));
  ASSERT_TRUE(UpdateFromShipped(folder, &update));
  EXPECT_EQ(ListedLevels(CProfile(Ini())).size(), 3u);
}

TEST_F(ShippedLevelsTest, TheFirstStartListsTheShippedLevelsAsTheyAre) {
  ShippedUpdate update;
  ASSERT_TRUE(UpdateFromShipped(folder, &update));
  // A first start takes the shipped list whole, byte for byte, and reports none of it as news.
  EXPECT_TRUE(update.Empty());
  EXPECT_EQ(ReadBytes(Ini()), ReadBytes(folder.shipped / "dat/Velmarind.ini"));
  // Each shipped level is known from then on.
  EXPECT_EQ(ReadShippedRecord(ShippedRecordPath(folder)).levels, (std::set<std::string>{"a.txt", "b.dat", "c.txt"}));
}

TEST_F(ShippedLevelsTest, APortableFolderIsLeftAlone) {
  // The empty shipped path is what makes the folder portable. The update then succeeds without
  // doing anything, and leaves no record behind.
  const ProgramFolder portable{dir.path() / "portable", {}};
  WriteBytes(portable.DatFile("Velmarind.ini"), "[Word]\nCount=0\n");
  ASSERT_TRUE(UpdateFromShipped(portable));
  EXPECT_EQ(ReadBytes(portable.DatFile("Velmarind.ini")), "[Word]\nCount=0\n");
  EXPECT_FALSE(fs::exists(ShippedRecordPath(portable)));
}

TEST(ShippedUpdateNoticeTest, NamesLevelsAndSaysWhatWasKept) {
  struct Case {
    const char* what;
    bool fromLaterVersion;
    std::vector<std::string> updated, kept;
    std::vector<CarriedLevel> moved;
    Text expected;
  };
  const std::vector<Case> cases = {
      {"an update", false, {"French.txt", "German.txt", "Velmarind.moves"}, {"Korean.txt"}, {},
       u"词表已更新为新版本: 法语入门、德语入门\n已掌握的单词都保留了。\n新增级别: 日语(JLPT N3)\n"
       u"你改过的词表保留不变(未换成本程序所带的版本): 韩语入门"},
      {"a downgrade", true, {"French.txt"}, {}, {},
       u"词表已换回本版本所带的较早版本: 法语入门\n已掌握的单词都保留了。\n新增级别: 日语(JLPT N3)"},
      {"moved entries", false, {"EnglishCET6.txt"}, {}, {{u"英语四级(CET-4)", 12}, {u"英语GRE词汇", 3}},
       u"词表已更新为新版本: 英语六级(CET-6)\n已掌握的单词都保留了。\n"
       u"移到别的级别的已掌握单词，记录已随之转入: 英语四级(CET-4) 12 个、英语GRE词汇 3 个\n新增级别: 日语(JLPT N3)"},
      {"files of no level only", false, {"Velmarind.moves", "Mine.txt"}, {}, {}, u"新增级别: 日语(JLPT N3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShippedUpdate update;
    update.files.updated = c.updated;
    update.files.kept = c.kept;
    update.levels = {u"日语(JLPT N3)"};
    update.fromLaterVersion = c.fromLaterVersion;
    for (const CarriedLevel& level : c.moved) {
      update.moved.levels.push_back(level);
      update.moved.entries.resize(update.moved.entries.size() + static_cast<size_t>(level.entries));
    }
    update.levelNames = {{"French.txt", u"法语入门"}, {"German.txt", u"德语入门"}, {"Korean.txt", u"韩语入门"},
                         {"EnglishCET6.txt", u"英语六级(CET-6)"}};
    EXPECT_EQ(ToUtf8(ShippedUpdateNotice(update)), ToUtf8(c.expected));
  }
}

// The folder remembers the version that used it last: lists replaced by an
// older version than that are not called new.
TEST_F(ShippedLevelsTest, ADowngradeIsToldAsOne) {
  ASSERT_TRUE(UpdateFromShipped(folder, nullptr, "1.10"));
  EXPECT_EQ(ReadBytes(ProgramVersionPath(folder)), "1.10\n");
  WriteBytes(folder.shipped / "dat/a.txt", "a, older");
  ShippedUpdate update;
  ASSERT_TRUE(UpdateFromShipped(folder, &update, "1.9"));
  EXPECT_TRUE(update.fromLaterVersion);
  EXPECT_EQ(update.files.updated, std::vector<std::string>{"a.txt"});
  EXPECT_EQ(ToUtf8(ShippedUpdateNotice(update)), ToUtf8(u"词表已换回本版本所带的较早版本: 日语初级\n已掌握的单词都保留了。"));
  EXPECT_EQ(ReadBytes(ProgramVersionPath(folder)), "1.9\n");
  // Then a newer one again.
  WriteBytes(folder.shipped / "dat/a.txt", "a, newer");
  ASSERT_TRUE(UpdateFromShipped(folder, &update, "1.10"));
  EXPECT_FALSE(update.fromLaterVersion);
  EXPECT_EQ(ToUtf8(ShippedUpdateNotice(update)), ToUtf8(u"词表已更新为新版本: 日语初级\n已掌握的单词都保留了。"));
}

TEST(ShippedUpdateNoticeTest, NamesNewFilesOfNoLevelLinksKeptAndAnUnreadableShare) {
  ShippedUpdate update;
  update.files.added = {"JapaneseN3.txt", "Readme.txt", "extra.dat"};
  update.files.linked = {"Spanish.txt", "notes.txt"};
  update.levels = {u"日语(JLPT N3)"};
  update.levelNames = {{"JapaneseN3.txt", u"日语(JLPT N3)"}, {"Spanish.txt", u"西班牙语入门"}};
  EXPECT_EQ(ToUtf8(ShippedUpdateNotice(update)),
            ToUtf8(u"新增级别: 日语(JLPT N3)\n新增文件: Readme.txt、extra.dat\n"
                   u"链接的词表保留不变(链接所指的文件未写入): 西班牙语入门"));
  ShippedUpdate unreadable;
  unreadable.files.unreadable = "/usr/share/velmarind/dat";
  EXPECT_EQ(ToUtf8(ShippedUpdateNotice(unreadable)), ToUtf8(u"无法读取随程序提供的数据: /usr/share/velmarind/dat\n"
                                                            u"本次使用内置的默认设置,下次启动时再从中准备程序文件夹。"));
}

TEST_F(ShippedLevelsTest, AFolderLeftUnpreparedGetsNoLevelsUntilItIsPrepared) {
  // A first start that could not list the shipped data ran on the built-in
  // settings; the shipped settings file came back before the folder was
  // prepared.
  ShippedRecord record;
  record.unprepared = true;
  fs::create_directories(folder.Dat());
  ASSERT_TRUE(WriteShippedRecord(ShippedRecordPath(folder), record));
  WriteBytes(Ini(), "[Setting]\nFlag1=0\n");
  std::vector<Text> added;
  ASSERT_TRUE(AddShippedLevels(folder, &added));
  EXPECT_TRUE(added.empty());
  EXPECT_EQ(ReadBytes(Ini()), "[Setting]\nFlag1=0\n");
  // Prepared at the next start: the shipped settings, levels and all.
  ShippedUpdate update;
  ASSERT_TRUE(UpdateFromShipped(folder, &update));
  EXPECT_EQ(ReadBytes(Ini()), ReadBytes(folder.shipped / "dat/Velmarind.ini"));
  EXPECT_EQ(ListedLevels(CProfile(Ini())).size(), 3u);
  EXPECT_TRUE(update.Empty());
}

TEST_F(ShippedLevelsTest, ANewShippedFileThatIsNoLevelIsTold) {
  WriteBytes(Ini(), "[Word]\nCount=3\nWA1=a\nWB1=a.txt\nWA2=b\nWB2=b.dat\nWA3=c\nWB3=c.txt\n");
  ShippedUpdate update;
  ASSERT_TRUE(UpdateFromShipped(folder, &update));
  WriteBytes(folder.shipped / "dat/Grammar.txt", "notes");
  ASSERT_TRUE(UpdateFromShipped(folder, &update));
  EXPECT_EQ(update.files.added, std::vector<std::string>{"Grammar.txt"});
  EXPECT_TRUE(update.levels.empty());
  EXPECT_EQ(ShippedUpdateNotice(update), u"新增文件: Grammar.txt");
}

}  // namespace
}  // namespace velmarind
