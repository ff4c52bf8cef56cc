#include "app/profile.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "core/codec.h"
#include "core/files.h"
#include "support/file_reads.h"
#include "support/test_support.h"

namespace velmarind {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TempDir;
using testing::Utf16LeWithBom;
using testing::WriteBytes;

class ProfileTest : public ::testing::Test {
 protected:
  fs::path File() const { return dir.path() / "dat" / "Velmarind.ini"; }
  CProfile Profile() const { return CProfile(File()); }

  TempDir dir;
};

TEST_F(ProfileTest, MissingFolderFileSectionOrKeyGiveTheDefault) {
  CProfile p = Profile();
  // No dat folder at all.
  EXPECT_EQ(p.GetInt(u"Setting", u"Time1", 5), 5);
  EXPECT_EQ(p.GetString(u"Word", u"WA1", u"none"), u"none");

  WriteBytes(File(), "[Word]\nCount=2\n[Setting]\nTime2=9\n");
  p = Profile();  // the file is read once per start
  EXPECT_EQ(p.GetInt(u"Setting", u"Time1", 5), 5);     // key absent
  EXPECT_EQ(p.GetInt(u"Other", u"Time2", 77), 77);     // section absent
  EXPECT_EQ(p.GetInt(u"Setting", u"Count", -3), -3);   // key of another section
  EXPECT_EQ(p.GetInt(u"Setting", u"Time2", 5), 9);

  // Without a file name nothing is read and nothing written.
  CProfile unbound;
  EXPECT_EQ(unbound.GetInt(u"Setting", u"Time1", 4), 4);
  EXPECT_FALSE(unbound.WriteInt(u"Setting", u"Time1", 4));
}

TEST_F(ProfileTest, NamesMatchWithoutCaseAndBlanksAreTrimmed) {
  WriteBytes(File(),
             "  [ setting ]  \n"
             "\tTIME1   =   7  \n"
             "curword=\t 3\t\n"
             "[Ελληνικά]\n"
             "Ключ=1\n"
             "[Word]\n"
             "  WA1 =  日语 一级  \n");
  CProfile p = Profile();
  EXPECT_EQ(p.GetInt(u"Setting", u"Time1", 0), 7);
  EXPECT_EQ(p.GetInt(u"SETTING", u"time1", 0), 7);
  EXPECT_EQ(p.GetInt(u" Setting ", u" CurWord ", 0), 3);
  EXPECT_EQ(p.GetInt(u"ελληνικά", u"КЛЮЧ", 0), 1);
  // Inner blanks stay, outer ones go.
  EXPECT_EQ(p.GetString(u"word", u"wa1", u""), u"日语 一级");
}

TEST_F(ProfileTest, CommentsAndLinesWithoutEqualsAreNotKeys) {
  WriteBytes(File(),
             "Time1=1\n"  // before any section: belongs to none
             "[Setting]\n"
             ";Time1=2\n"
             "Time1\n"
             "=4\n"
             "Time2=5\n");
  CProfile p = Profile();
  EXPECT_EQ(p.GetInt(u"Setting", u"Time1", -1), -1);
  EXPECT_EQ(p.GetInt(u"Setting", u"Time2", -1), 5);
}

TEST_F(ProfileTest, FirstDuplicateWinsForReadsAndWrites) {
  const std::string before =
      "[Setting]\n"
      "Time1=1\n"
      "time1=2\n"
      "[Word]\n"
      "Count=0\n"
      "[SETTING]\n"
      "Time1=3\n"
      "MaxWord=40\n";
  WriteBytes(File(), before);
  CProfile p = Profile();
  EXPECT_EQ(p.GetInt(u"Setting", u"Time1", 0), 1);
  // Only the first section of a name is searched.
  EXPECT_EQ(p.GetInt(u"Setting", u"MaxWord", 30), 30);

  ASSERT_TRUE(p.WriteInt(u"Setting", u"Time1", 8));
  ASSERT_TRUE(p.WriteInt(u"Setting", u"MaxWord", 50));
  EXPECT_EQ(ReadBytes(File()),
            "[Setting]\n"
            "Time1=8\n"
            "time1=2\n"
            "MaxWord=50\n"
            "[Word]\n"
            "Count=0\n"
            "[SETTING]\n"
            "Time1=3\n"
            "MaxWord=40\n");
}

TEST_F(ProfileTest, GetStringKeepsAtMostCapacityMinusOneCharacters) {
  WriteBytes(File(), "[Word]\nWA1=日本語一級\nWA2=a😀b\n");
  CProfile p = Profile();
  struct Case {
    const char16_t* key;
    const char16_t* def;
    size_t capacity;
    Text expected;
  } cases[] = {
      {u"WA1", u"", 0, u"日本語一級"},  // 0: no limit
      {u"WA1", u"", 6, u"日本語一級"},
      {u"WA1", u"", 5, u"日本語一"},
      {u"WA1", u"", 2, u"日"},
      {u"WA1", u"", 1, u""},
      {u"WA9", u"默认值", 3, u"默认"},  // the default is cut too
      {u"WA9", u"abc   ", 0, u"abc"},   // and loses trailing blanks
      {u"WA2", u"", 3, u"a"},           // never half a surrogate pair
      {u"WA2", u"", 4, u"a😀"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(p.GetString(u"Word", c.key, c.def, c.capacity), c.expected)
        << ToUtf8(c.key) << " capacity " << c.capacity;
  }
}

TEST_F(ProfileTest, QuotesAroundAWholeValueAreStripped) {
  WriteBytes(File(),
             "[S]\n"
             "a=\"quoted text\"\n"
             "b='single'\n"
             "c=\"open\n"
             "d=\"\n"
             "e=\"mixed'\n"
             "f=\" 12 \"\n"
             "g=in\"side\"\n");
  CProfile p = Profile();
  EXPECT_EQ(p.GetString(u"S", u"a", u""), u"quoted text");
  EXPECT_EQ(p.GetString(u"S", u"b", u""), u"single");
  EXPECT_EQ(p.GetString(u"S", u"c", u""), u"\"open");
  EXPECT_EQ(p.GetString(u"S", u"d", u""), u"\"");
  EXPECT_EQ(p.GetString(u"S", u"e", u""), u"\"mixed'");
  EXPECT_EQ(p.GetString(u"S", u"g", u""), u"in\"side\"");
  EXPECT_EQ(p.GetInt(u"S", u"f", 0), 12);
}

TEST_F(ProfileTest, PresentButEmptyValueReadsAsZeroNotTheDefault) {
  WriteBytes(File(), "[Setting]\nTime1=\nTime2=  \n");
  CProfile p = Profile();
  EXPECT_EQ(p.GetInt(u"Setting", u"Time1", 5), 0);
  EXPECT_EQ(p.GetInt(u"Setting", u"Time2", 5), 0);
  EXPECT_EQ(p.GetString(u"Setting", u"Time1", u"dflt"), u"");
}

TEST_F(ProfileTest, WriteIntAndGetIntRoundTrip) {
  CProfile p = Profile();
  fs::create_directories(File().parent_path());
  for (int32_t v : {0, 1, -1, 30, 1000000, INT32_MAX, INT32_MIN}) {
    ASSERT_TRUE(p.WriteInt(u"Setting", u"MaxWord", v));
    EXPECT_EQ(p.GetInt(u"Setting", u"MaxWord", 12345), v);
  }
  EXPECT_EQ(ReadBytes(File()), "[Setting]\nMaxWord=-2147483648\n");
}

TEST_F(ProfileTest, NewFileIsUtf8WithLfAndReadsBackChinese) {
  fs::create_directories(File().parent_path());
  CProfile p = Profile();
  ASSERT_TRUE(p.WriteInt(u"Setting", u"Time1", 5));
  ASSERT_TRUE(p.WriteString(u"Word", u"WA1", u"日语一级"));
  ASSERT_TRUE(p.WriteInt(u"Setting", u"Time2", 6));
  EXPECT_EQ(ReadBytes(File()),
            "[Setting]\nTime1=5\nTime2=6\n"
            "[Word]\nWA1=日语一级\n");
  EXPECT_EQ(p.GetString(u"Word", u"WA1", u""), u"日语一级");
}

TEST_F(ProfileTest, ReplacingAValueKeepsEveryOtherByte) {
  const std::string before =
      "; Velmarind settings\r\n"
      "\r\n"
      "[Setting]   ; main\r\n"
      "  Time1   =   5   \r\n"
      "Time2=5\r\n"
      "; about the batch\r\n"
      "MaxWord\t=\t30\r\n"
      "\r\n"
      "\r\n"
      "[Word]\r\n"
      "Count=1\r\n"
      "WA1=\xE6\x97\xA5\xE8\xAF\xAD\r\n"
      "junk \xC0\xAF\xFF line\r\n";  // not UTF-8: kept as it is
  WriteBytes(File(), before);
  CProfile p = Profile();
  ASSERT_TRUE(p.WriteInt(u"Setting", u"Time1", 120));
  ASSERT_TRUE(p.WriteInt(u"setting", u"MAXWORD", 7));
  EXPECT_EQ(ReadBytes(File()),
            "; Velmarind settings\r\n"
            "\r\n"
            "[Setting]   ; main\r\n"
            "  Time1   =   120   \r\n"
            "Time2=5\r\n"
            "; about the batch\r\n"
            "MaxWord\t=\t7\r\n"
            "\r\n"
            "\r\n"
            "[Word]\r\n"
            "Count=1\r\n"
            "WA1=\xE6\x97\xA5\xE8\xAF\xAD\r\n"
            "junk \xC0\xAF\xFF line\r\n");
}

TEST_F(ProfileTest, EmptyValueIsFilledRightAfterTheEqualsSign) {
  WriteBytes(File(), "[Setting]\nTime1=\nTime2 =   \n");
  CProfile p = Profile();
  ASSERT_TRUE(p.WriteInt(u"Setting", u"Time1", 4));
  ASSERT_TRUE(p.WriteInt(u"Setting", u"Time2", 6));
  EXPECT_EQ(ReadBytes(File()), "[Setting]\nTime1=4\nTime2 =6   \n");
}

TEST_F(ProfileTest, NewKeyGoesAfterTheLastKeyOfItsSection) {
  WriteBytes(File(),
             "[Setting]\r\n"
             "Time1=5\r\n"
             "; trailing comment\r\n"
             "\r\n"
             "[Word]\r\n"
             "Count=0");  // no line end at the end of the file
  CProfile p = Profile();
  ASSERT_TRUE(p.WriteInt(u"Setting", u"Flag1", 31));
  ASSERT_TRUE(p.WriteString(u"Word", u"WA1", u"法语"));
  EXPECT_EQ(ReadBytes(File()),
            "[Setting]\r\n"
            "Time1=5\r\n"
            "Flag1=31\r\n"
            "; trailing comment\r\n"
            "\r\n"
            "[Word]\r\n"
            "Count=0\r\n"
            "WA1=法语");
}

TEST_F(ProfileTest, NewKeyInAnEmptySectionGoesUnderItsHeader) {
  WriteBytes(File(), "[Setting]\n[Word]\nCount=0\n");
  ASSERT_TRUE(Profile().WriteInt(u"Setting", u"AutoRun", 1));
  EXPECT_EQ(ReadBytes(File()), "[Setting]\nAutoRun=1\n[Word]\nCount=0\n");
}

TEST_F(ProfileTest, NewSectionGoesAtTheEndOfTheFile) {
  // With and without a line end after the last line; the line end style
  // of the file is kept.
  WriteBytes(File(), "[Word]\r\nCount=0");
  ASSERT_TRUE(Profile().WriteInt(u"Setting", u"CurWord", 2));
  EXPECT_EQ(ReadBytes(File()), "[Word]\r\nCount=0\r\n[Setting]\r\nCurWord=2\r\n");

  WriteBytes(File(), "[Word]\nCount=0\n\n");
  ASSERT_TRUE(Profile().WriteInt(u"Setting", u"CurWord", 2));
  EXPECT_EQ(ReadBytes(File()), "[Word]\nCount=0\n\n[Setting]\nCurWord=2\n");
}

TEST_F(ProfileTest, Utf16FileAsWindowsWritesItIsReadAndKeptUtf16) {
  const Text before =
      u"[Word]\r\n"
      u"Count=2\r\n"
      u"WA1=日语一级\r\n"
      u"WB1=WordJ1.dat\r\n"
      u"WA2=한국어 초급\r\n"
      u"[Setting]\r\n"
      u"Time1=5\r\n";
  WriteBytes(File(), Utf16LeWithBom(before));
  CProfile p = Profile();
  EXPECT_EQ(p.GetString(u"Word", u"WA1", u""), u"日语一级");
  EXPECT_EQ(p.GetString(u"Word", u"WA2", u""), u"한국어 초급");
  EXPECT_EQ(p.GetInt(u"Word", u"Count", 0), 2);

  ASSERT_TRUE(p.WriteInt(u"Setting", u"Time1", 15));
  ASSERT_TRUE(p.WriteInt(u"Setting", u"Flag2", 30));
  ASSERT_TRUE(p.WriteString(u"Word", u"WA1", u"日语二级"));
  EXPECT_EQ(ReadBytes(File()), Utf16LeWithBom(u"[Word]\r\n"
                                              u"Count=2\r\n"
                                              u"WA1=日语二级\r\n"
                                              u"WB1=WordJ1.dat\r\n"
                                              u"WA2=한국어 초급\r\n"
                                              u"[Setting]\r\n"
                                              u"Time1=15\r\n"
                                              u"Flag2=30\r\n"));
}

TEST_F(ProfileTest, Utf8ByteOrderMarkIsKept) {
  WriteBytes(File(), "\xEF\xBB\xBF[Word]\nWA1=德语\n");
  CProfile p = Profile();
  EXPECT_EQ(p.GetString(u"Word", u"WA1", u""), u"德语");
  ASSERT_TRUE(p.WriteString(u"Word", u"WB1", u"WordD1.dat"));
  EXPECT_EQ(ReadBytes(File()), "\xEF\xBB\xBF[Word]\nWA1=德语\nWB1=WordD1.dat\n");
}

TEST_F(ProfileTest, WriteIntoAMissingFolderFailsAndCreatesNothing) {
  EXPECT_FALSE(Profile().WriteInt(u"Setting", u"Time1", 5));
  EXPECT_FALSE(fs::exists(dir.path() / "dat"));
}

TEST_F(ProfileTest, TextThatWouldNotReadBackIsRefusedAndTheFileKept) {
  const std::string before = "[Setting]\nTime1=5\n";
  WriteBytes(File(), before);
  CProfile p = Profile();
  EXPECT_FALSE(p.WriteString(u"Setting", u"Time1", u"5\n[Evil]\nx=1"));
  EXPECT_FALSE(p.WriteString(u"Setting", u"Time1", u"5\r"));
  EXPECT_FALSE(p.WriteString(u"Set\nting", u"Time1", u"5"));
  EXPECT_FALSE(p.WriteString(u"Setting", u"Ti=me1", u"5"));
  EXPECT_FALSE(p.WriteString(u"Setting", u";Time1", u"5"));
  EXPECT_FALSE(p.WriteString(u"Setting", u"  ", u"5"));
  EXPECT_FALSE(p.WriteString(u"", u"Time1", u"5"));
  EXPECT_EQ(ReadBytes(File()), before);
}

TEST_F(ProfileTest, ReadOnlyFileIsNotReplaced) {
  const std::string before = "[Setting]\nTime1=5\n";
  WriteBytes(File(), before);
  ::chmod(File().c_str(), 0444);
  ::chmod(File().parent_path().c_str(), 0777);  // the folder itself stays writable
  ::chmod(dir.path().c_str(), 0755);
  const fs::path file = File();
  RUN_UNPRIVILEGED_OR_SKIP(written, [file] { return CProfile(file).WriteInt(u"Setting", u"Time1", 9); });
  EXPECT_FALSE(written);
  EXPECT_EQ(ReadBytes(File()), before);
  EXPECT_EQ(CProfile(file).GetInt(u"Setting", u"Time1", 0), 5);
}

TEST_F(ProfileTest, WritesLeaveNoTemporaryFilesAndKeepTheFileMode) {
  WriteBytes(File(), "[Setting]\nTime1=5\n");
  ::chmod(File().c_str(), 0600);
  CProfile p = Profile();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(p.WriteInt(u"Setting", u"Time1", i));
  size_t entries = 0;
  for (const auto& e : fs::directory_iterator(File().parent_path())) {
    ++entries;
    EXPECT_EQ(e.path().filename(), "Velmarind.ini");
  }
  EXPECT_EQ(entries, 1u);
  struct stat st {};
  ASSERT_EQ(::stat(File().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(ProfileTest, ASymlinkedSettingsFileStaysALink) {
  const fs::path real = dir.path() / "real.ini";
  WriteBytes(real, "[Setting]\nTime1=5\n");
  fs::create_directories(File().parent_path());
  fs::create_symlink(real, File());
  ASSERT_TRUE(Profile().WriteInt(u"Setting", u"Time1", 6));
  EXPECT_TRUE(fs::is_symlink(File()));
  EXPECT_EQ(ReadBytes(real), "[Setting]\nTime1=6\n");
}

TEST_F(ProfileTest, AFolderInPlaceOfTheFileReadsDefaultsAndRefusesWrites) {
  fs::create_directories(File());
  CProfile p = Profile();
  EXPECT_EQ(p.GetInt(u"Setting", u"Time1", 5), 5);
  EXPECT_FALSE(p.WriteInt(u"Setting", u"Time1", 6));
  EXPECT_TRUE(fs::is_directory(File()));
}

TEST_F(ProfileTest, TheFileIsReadOncePerStartAndWritesAreSeen) {
  // A 5 MB settings file with 256 levels listed after a long comment.
  std::string ini = "[Setting]\nTime1=7\n;" + std::string(5 << 20, 'x') + "\n[Word]\nCount=256\n";
  for (int n = 1; n <= 256; ++n) {
    ini += "WA" + std::to_string(n) + "=level " + std::to_string(n) + "\nWB" + std::to_string(n) + "=w" +
           std::to_string(n) + ".txt\n";
  }
  WriteBytes(File(), ini);
  CProfile p = Profile();
  EXPECT_EQ(p.GetInt(u"Word", u"Count", 0), 256);
  for (int n = 1; n <= 256; ++n) {
    const Text num = FromUtf8(std::to_string(n));
    ASSERT_EQ(p.GetString(u"Word", u"WA" + num, u""), u"level " + num);
    ASSERT_EQ(p.GetString(u"word", u"wb" + num, u""), u"w" + num + u".txt");
  }
  EXPECT_EQ(p.DiskReads(), 1);
  // A write splices the file on disk as it is now and is seen by later reads.
  WriteBytes(File(), "[Setting]\nTime1=7\nTime2=3\n");
  ASSERT_TRUE(p.WriteInt(u"Setting", u"Time1", 9));
  EXPECT_EQ(ReadBytes(File()), "[Setting]\nTime1=9\nTime2=3\n");
  EXPECT_EQ(p.GetInt(u"Setting", u"Time1", 0), 9);
  EXPECT_EQ(p.GetInt(u"Setting", u"Time2", 0), 3);
  EXPECT_EQ(p.GetInt(u"Word", u"Count", 0), 0);
  EXPECT_EQ(p.DiskReads(), 2);  // the file changed on disk: read again for the write
  // A failed write changes nothing that is kept.
  EXPECT_FALSE(p.WriteString(u"Setting", u"Time1", u"1\n2"));
  EXPECT_EQ(p.GetInt(u"Setting", u"Time1", 0), 9);
  // Binding another file reads that one.
  p.SetFile(File());
  EXPECT_EQ(p.GetInt(u"Setting", u"Time2", 0), 3);
  EXPECT_EQ(p.DiskReads(), 3);
}

TEST_F(ProfileTest, ALargeFileIsReadOnceForAllReadsAndWritesOfARun) {
  // A 5 MB file: the start's reads, then the exit's writes, each of which
  // once read and decoded the whole file again.
  const std::string ini = "[Setting]\nTime1=7\n;" + std::string(5 << 20, 'x') + "\n[Word]\nCount=2\n";
  WriteBytes(File(), ini);
  CProfile p = Profile();
  testing::FileReads reads(File());
  ASSERT_TRUE(reads.Watching());
  EXPECT_EQ(p.GetInt(u"Setting", u"Time1", 0), 7);
  EXPECT_EQ(p.GetInt(u"Word", u"Count", 0), 2);
  for (int32_t v : {1, 2, 3}) {
    ASSERT_TRUE(p.WriteInt(u"Setting", u"Flag1", v));
    ASSERT_TRUE(p.WriteInt(u"Setting", u"Time1", v + 10));
  }
  EXPECT_EQ(reads.Count(), 1);
  EXPECT_EQ(p.DiskReads(), 1);
  EXPECT_EQ(ReadBytes(File()), "[Setting]\nTime1=13\nFlag1=3\n;" + std::string(5 << 20, 'x') + "\n[Word]\nCount=2\n");
  EXPECT_EQ(CProfile(File()).GetInt(u"Setting", u"Flag1", 0), 3);
}

TEST_F(ProfileTest, ABatchOfWritesWritesTheFileOnce) {
  WriteBytes(File(), "[Setting]\nTime1=5\n");
  CProfile p = Profile();
  EXPECT_EQ(p.GetInt(u"Setting", u"Time1", 0), 5);
  p.BeginBatch();
  ASSERT_TRUE(p.WriteInt(u"Setting", u"Flag1", 15));
  ASSERT_TRUE(p.WriteInt(u"Setting", u"Time1", 6));
  EXPECT_FALSE(p.WriteString(u"Setting", u"Bad", u"a\nb"));  // still refused at once
  EXPECT_EQ(ReadBytes(File()), "[Setting]\nTime1=5\n");  // nothing written yet
  EXPECT_EQ(p.GetInt(u"Setting", u"Time1", 0), 6);      // but read back
  EXPECT_TRUE(p.EndBatch());
  EXPECT_EQ(ReadBytes(File()), "[Setting]\nTime1=6\nFlag1=15\n");
  // A batch whose one write fails says so and leaves the file as it was.
  p.BeginBatch();
  ASSERT_TRUE(p.WriteInt(u"Setting", u"Time1", 7));
  SetWriteFault(WriteStep::kWrite, ENOSPC);
  EXPECT_FALSE(p.EndBatch());
  SetWriteFault(WriteStep::kNone, 0);
  EXPECT_EQ(ReadBytes(File()), "[Setting]\nTime1=6\nFlag1=15\n");
  EXPECT_EQ(p.GetInt(u"Setting", u"Time1", 0), 6);
  // An empty batch writes nothing.
  p.BeginBatch();
  EXPECT_TRUE(p.EndBatch());
  // A batch that makes the file keeps every key it wrote.
  fs::remove(File());
  CProfile fresh = Profile();
  fresh.BeginBatch();
  ASSERT_TRUE(fresh.WriteInt(u"Setting", u"Flag1", 1));
  ASSERT_TRUE(fresh.WriteInt(u"Setting", u"Flag2", 2));
  EXPECT_FALSE(fs::exists(File()));
  EXPECT_TRUE(fresh.EndBatch());
  EXPECT_EQ(ReadBytes(File()), "[Setting]\nFlag1=1\nFlag2=2\n");
}

TEST_F(ProfileTest, AUtf8FileWithAFewStrayBytesStaysUtf8AndKeepsThem) {
  // file -> level name read from it; a write elsewhere keeps the stray byte.
  struct Case {
    const char* name;
    std::string bytes;
    Text level;
  } cases[] = {
      {"a Latin-1 byte in a comment", "; caf\xE9\n[Word]\nWA1=\xE6\x97\xA5\xE8\xAF\xAD\xE5\x88\x9D\xE7\xBA\xA7(JLPT N5)\n",
       u"日语初级(JLPT N5)"},
      {"a cut sequence in a value", "[Word]\nWA1=\xE6\x97\xA5\xE8\xAF\xAD\nWA2=\xE6\x97\n", u"日语"},
      {"nothing but one stray byte", "[Word]\nWA1=abc\x80\n", u"abc\uFFFD"},
      // Real GBK text (日语初级) is still read as the Windows code page.
      {"GBK text", "[Word]\nWA1=\xC8\xD5\xD3\xEF\xB3\xF5\xBC\xB6\n", u"日语初级"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(File(), c.bytes);
    CProfile p = Profile();
    EXPECT_EQ(p.GetString(u"Word", u"WA1", u""), c.level);
    ASSERT_TRUE(p.WriteInt(u"Setting", u"Flag1", 15));
    EXPECT_EQ(ReadBytes(File()), c.bytes + "[Setting]\nFlag1=15\n");
  }
}

TEST_F(ProfileTest, AWriteThatWouldMakeTheFileReadInAnotherEncodingIsRefused) {
  // Zero bytes at both places of a pair: no UTF-16 (it reads as UTF-8).
  // A key of odd length added under [k] shifts the later zero bytes so that
  // all of them fall on the second byte of a pair: the file would then read
  // as UTF-16 without a byte-order mark, and every value would be lost.
  std::string odd, even;
  for (int i = 0; i < 64; ++i) odd += std::string("b\0", 2);
  for (int i = 0; i < 64; ++i) even += std::string("\0c", 2);
  const std::string before = "[a]\n" + odd + "\n[k]\n\n" + even + "\n";
  WriteBytes(File(), before);
  CProfile p = Profile();
  EXPECT_EQ(p.GetString(u"k", u"xy", u"none"), u"none");
  const WriteFailures failures;
  EXPECT_FALSE(p.WriteString(u"k", u"xy", u"1"));
  EXPECT_EQ(failures.First(), EILSEQ);
  EXPECT_EQ(ReadBytes(File()), before);
  // A write that keeps the pairs as they were goes through.
  ASSERT_TRUE(p.WriteString(u"k", u"x", u"1"));
  EXPECT_EQ(CProfile(File()).GetString(u"k", u"x", u"none"), u"1");
}

TEST_F(ProfileTest, CrOnlyAndUtf16WithoutByteOrderMarkAreReadAndWrittenInKind) {
  // The same settings in the file's own line ends and encoding; what a
  // write adds comes in the same.
  auto utf16le = [](std::string_view ascii) {
    std::string out;
    for (char ch : ascii) out += std::string{ch, '\0'};
    return out;
  };
  struct Case {
    const char* name;
    std::string bytes;
    std::string added;  // the file after Flag2=28 is written
  } cases[] = {
      {"CR line ends", "[Setting]\rFlag1=15\rCurWord=3\r", "[Setting]\rFlag1=15\rCurWord=3\rFlag2=28\r"},
      {"CR line ends, no end at the end", "[Setting]\rFlag1=15\rCurWord=3",
       "[Setting]\rFlag1=15\rCurWord=3\rFlag2=28"},
      {"UTF-16LE without a mark", utf16le("[Setting]\r\nFlag1=15\r\nCurWord=3\r\n"),
       utf16le("[Setting]\r\nFlag1=15\r\nCurWord=3\r\nFlag2=28\r\n")},
      {"UTF-16LE without a mark, CR only", utf16le("[Setting]\rFlag1=15\rCurWord=3\r"),
       utf16le("[Setting]\rFlag1=15\rCurWord=3\rFlag2=28\r")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(File(), c.bytes);
    CProfile p = Profile();
    EXPECT_EQ(p.GetInt(u"Setting", u"Flag1", 0), 15);
    EXPECT_EQ(p.GetInt(u"Setting", u"CurWord", 0), 3);
    ASSERT_TRUE(p.WriteInt(u"Setting", u"Flag2", 28));
    EXPECT_EQ(ReadBytes(File()), c.added);
    // The next start reads all three.
    CProfile next = Profile();
    EXPECT_EQ(next.GetInt(u"Setting", u"Flag1", 0), 15);
    EXPECT_EQ(next.GetInt(u"Setting", u"Flag2", 0), 28);
    EXPECT_EQ(next.GetInt(u"Setting", u"CurWord", 0), 3);
    // A new section, too, in the file's own kind.
    ASSERT_TRUE(next.WriteString(u"Word", u"Count", u"0"));
    EXPECT_EQ(next.GetInt(u"Word", u"Count", 7), 0);
    EXPECT_EQ(CProfile(File()).GetInt(u"Setting", u"Flag2", 0), 28);
  }
  // Chinese text in UTF-16LE without a mark reads too.
  WriteBytes(File(), ToUtf16Bytes(u"[Word]\r\nWA1=日语初级\r\n", ByteOrder::kLittleEndian, false));
  EXPECT_EQ(Profile().GetString(u"Word", u"WA1", u""), u"日语初级");
}

TEST_F(ProfileTest, AFileInTheChineseWindowsCodePageIsReadAndWrittenInIt) {
  // GBK bytes: 日语一级, 法语, 德语; a GB18030 four-byte character (U+20000);
  // bytes that are no character at all stay as they are.
  const std::string gbk =
      "[Word]\r\nCount=3\r\nWA1=\xC8\xD5\xD3\xEF\xD2\xBB\xBC\xB6\r\nWB1=a.txt\r\n"
      "WA2=\xB7\xA8\xD3\xEF\r\nWA3=\x95\x32\x82\x36\r\n; \x80\xFF odd\r\n[Setting]\r\nTime1=5\r\n";
  WriteBytes(File(), gbk);
  CProfile p = Profile();
  EXPECT_EQ(p.GetString(u"Word", u"WA1", u""), u"日语一级");
  EXPECT_EQ(p.GetString(u"Word", u"WA2", u""), u"法语");
  EXPECT_EQ(p.GetString(u"Word", u"WA3", u""), u"\U00020000");
  EXPECT_EQ(p.GetString(u"Word", u"WB1", u""), u"a.txt");
  // A changed value is spliced in; every other byte is kept.
  ASSERT_TRUE(p.WriteInt(u"Setting", u"Time1", 12));
  std::string expected = gbk;
  expected.replace(expected.find("Time1=5"), 7, "Time1=12");
  EXPECT_EQ(ReadBytes(File()), expected);
  // New text goes in the file's own encoding, with its line ends.
  ASSERT_TRUE(p.WriteString(u"Word", u"WA4", u"德语"));
  expected.insert(expected.find("; "), "WA4=\xB5\xC2\xD3\xEF\r\n");
  // The new key follows the last key of [Word] (WA3), before the comment.
  EXPECT_EQ(ReadBytes(File()), expected);
  EXPECT_EQ(Profile().GetString(u"Word", u"WA4", u""), u"德语");
  EXPECT_EQ(Profile().GetString(u"Word", u"WA1", u""), u"日语一级");
  // Valid UTF-8 stays UTF-8.
  WriteBytes(File(), "[Word]\nWA1=日语\n");
  ASSERT_TRUE(Profile().WriteString(u"Word", u"WA2", u"法语"));
  EXPECT_EQ(ReadBytes(File()), "[Word]\nWA1=日语\nWA2=法语\n");
}

TEST(SettingsPathTest, JoinsAsTextAndReachesTheFileWithADoubledSlash) {
  EXPECT_EQ(SettingsPathFor("/opt/velmarind").native(), "/opt/velmarind/dat/Velmarind.ini");
  // An executable in the root folder: the working folder is "/".
  EXPECT_EQ(SettingsPathFor("/").native(), "//dat/Velmarind.ini");
  EXPECT_EQ(SettingsPathFor("/").lexically_normal().native(), "/dat/Velmarind.ini");

  // A working folder reported with a trailing slash gives a doubled slash
  // too, and the path still reaches the file in its dat folder.
  TempDir dir;
  const fs::path doubled = SettingsPathFor(dir.path().native() + "/");
  ASSERT_NE(doubled.native().find("//dat/Velmarind.ini"), std::string::npos);
  fs::create_directories(dir.path() / "dat");
  ASSERT_TRUE(CProfile(doubled).WriteInt(u"Setting", u"Time1", 42));
  EXPECT_EQ(ReadBytes(dir.path() / "dat" / "Velmarind.ini"), "[Setting]\nTime1=42\n");
  EXPECT_EQ(CProfile(doubled).GetInt(u"Setting", u"Time1", 0), 42);
}

TEST(SettingsPathTest, WorkingFolderIsTheExecutablePathUpToItsLastSlash) {
  struct Case {
    const char* exe;
    const char* folder;
  } cases[] = {
      {"/usr/lib/velmarind/velmarind", "/usr/lib/velmarind/"},
      {"/velmarind", "/"},
      {"/opt/my app/velmarind", "/opt/my app/"},
      {"velmarind", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WorkingFolderFromExe(c.exe).native(), c.folder) << c.exe;
  }
}

}  // namespace
}  // namespace velmarind
