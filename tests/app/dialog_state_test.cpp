#include "app/dialog_state.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <cstdint>
#include <ostream>
#include <string>

namespace velmarind {
namespace {

struct FlagCase {
  int32_t flag1, flag2;
  bool twoParts;
  PartBoxes part1, part2;
  int32_t written1, written2;
};

std::string Signed(int32_t v) { return v < 0 ? "Minus" + std::to_string(-static_cast<int64_t>(v)) : std::to_string(v); }
std::string FlagCaseName(const FlagCase& c) { return "Flag1_" + Signed(c.flag1) + "_Flag2_" + Signed(c.flag2); }
void PrintTo(const FlagCase& c, std::ostream* os) { *os << FlagCaseName(c); }

class FlagsTest : public ::testing::TestWithParam<FlagCase> {};

TEST_P(FlagsTest, UnpacksAndWritesBack) {
  const FlagCase& c = GetParam();
  DisplayBoxes b = UnpackFlags(c.flag1, c.flag2);
  EXPECT_EQ(b.twoParts, c.twoParts);
  EXPECT_EQ(b.part1.word, c.part1.word);
  EXPECT_EQ(b.part1.reading, c.part1.reading);
  EXPECT_EQ(b.part1.note, c.part1.note);
  EXPECT_EQ(b.part1.pos, c.part1.pos);
  EXPECT_EQ(b.part2.word, c.part2.word);
  EXPECT_EQ(b.part2.reading, c.part2.reading);
  EXPECT_EQ(b.part2.note, c.part2.note);
  EXPECT_EQ(b.part2.pos, c.part2.pos);
  int32_t f1 = -1, f2 = -1;
  PackFlags(b, f1, f2);
  EXPECT_EQ(f1, c.written1);
  EXPECT_EQ(f2, c.written2);
}

const PartBoxes kNone{};
const PartBoxes kAll{true, true, true, true};

INSTANTIATE_TEST_SUITE_P(
    Bits, FlagsTest,
    ::testing::Values(
        // Nothing stored: every box cleared.
        FlagCase{0, 0, false, kNone, kNone, 0, 0},
        // Flag1=31 ticks two parts and all of part 1; Flag2=31 comes back as 30.
        FlagCase{31, 31, true, kAll, kAll, 31, 30},
        FlagCase{1, 0, true, kNone, kNone, 1, 0},
        // One bit each: 2 word, 4 note, 8 reading, 16 part of speech.
        FlagCase{2, 8, false, {true, false, false, false}, {false, true, false, false}, 2, 8},
        FlagCase{4, 16, false, {false, false, true, false}, {false, false, false, true}, 4, 16},
        // Higher bits are neither read nor written.
        FlagCase{32 | 8, 64 | 2, false, {false, true, false, false}, {true, false, false, false}, 8, 2},
        // A negative value keeps only its low five bits' meaning.
        FlagCase{-1, -1, true, kAll, kAll, 31, 30}),
    [](const ::testing::TestParamInfo<FlagCase>& row) { return FlagCaseName(row.param); });

}  // namespace
}  // namespace velmarind

namespace velmarind {
namespace {

TEST(SaveFailedMessageTest, NamesTheCauseThatHappened) {
  // errno of the first failed write -> the cause in the exit's message.
  struct Case {
    int error;
    const char16_t* cause;
  } cases[] = {
      {ENOSPC, u"磁盘已满"},
      {EDQUOT, u"磁盘已满"},
      {EROFS, u"磁盘只读"},
      {EACCES, u"文件只读或没有写入权限"},
      {EPERM, u"文件只读或没有写入权限"},
      {EISDIR, u"同名的文件夹占用了文件名"},
      {EINVAL, u"文件名被特殊文件或链接占用"},
      {ELOOP, u"文件名被特殊文件或链接占用"},
      {EOVERFLOW, u"单词编号超出可保存的范围"},
      {EIO, u"写入出错"},
      {0, u"写入出错"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(SaveFailedMessage(c.error), Text(u"保存出错!\n已掌握的单词或设置未能写入磁盘(") + c.cause + u")。");
  }
}

TEST(AutostartStaysMessageTest, SaysWhichEntryStaysAndWhatFollows) {
  EXPECT_EQ(AutostartStaysMessage(true, "/etc/xdg/autostart/Velmarind.desktop", EACCES),
            Text(u"开机运行项 /etc/xdg/autostart/Velmarind.desktop 属于本机所有用户, 只有管理员能删除。\n"
                 u"已为你关闭: 你登录时不再启动本程序。"));
  EXPECT_EQ(AutostartStaysMessage(false, "/home/ann/.config/autostart/Velmarind.desktop", EISDIR),
            Text(u"开机运行项 /home/ann/.config/autostart/Velmarind.desktop 未能删除(同名的文件夹占用了文件名), "
                 u"登录时仍会启动本程序。"));
  EXPECT_EQ(AutostartStaysMessage(false, "/etc/xdg/autostart/Velmarind.desktop", EROFS),
            Text(u"开机运行项 /etc/xdg/autostart/Velmarind.desktop 未能删除(磁盘只读), 登录时仍会启动本程序。"));
}

}  // namespace
}  // namespace velmarind
