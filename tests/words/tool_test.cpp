// The word-list tool as users run it: the real binary on real files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <vector>
#include <cstdio>
#include <string>

#include "app/profile.h"
#include "core/codec.h"
#include "support/fake_message_box.h"
#include "support/test_support.h"
#include "words/levels.h"
#include "words/progress.h"
#include "words/word_file.h"
#include "words/word_list.h"

namespace velmarind {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::Utf16LeWithBom;
using testing::WriteBytes;

// What one run of the tool gave back. A status of 0 to 255 is an exit code; -1 means the shell
// could not be started or did not exit normally, so it matches no status a test expects.
struct ToolRun {
  int status;
  std::string out;  // stdout and stderr together
};

// The tool at a path (default: the build's), run by a shell in a folder.
ToolRun ToolAt(const std::filesystem::path& folder, const std::string& tool, const std::string& args) {
  // Folder and tool are single-quoted, so neither may hold a single quote. args goes in raw: the
  // shell splits it, and a test quotes names or paths itself where it needs to. If cd fails, &&
  // skips the tool and the status is cd's non-zero one.
  const std::string cmd = "cd '" + folder.string() + "' && '" + tool + "' " + args + " 2>&1";
  ToolRun r{-1, {}};
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  // Output is read to its end before pclose. Closing the pipe early could end a tool that is still
  // writing, and the status would then be about that and not about the work.
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  const int st = ::pclose(p);
  // pclose gives a wait status, not an exit code: exit code 2 must be unpacked with WEXITSTATUS
  // before it can be compared with 2.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// Permission bits of a path, with the set-id and sticky bits kept so that an unexpected one shows.
// A path that cannot be read gives 0, which fails a comparison with 0700 or 0755.
mode_t ModeOf(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Each test gets a fresh fixture object, so its folder and its recorded boxes are not shared with
// other tests. Tool runs the real binary as a separate process, while Load reads the result in the
// test's own process with the program's reader, so the two sides check each other.
class ToolTest : public ::testing::Test {
 protected:
  // What the program gets from a word file.
  static std::vector<WordEntry> Load(const std::filesystem::path& path) {
    // Load reports no failure of its own. Callers assert the number of entries before they index
    // into the result, since an unreadable file would otherwise lead to an access past the end.
    WordList list;
    Text text;
    ReadWordFile(path, text);
    SplitWordText(list, text);
    return list;
  }

  // The build's tool, run in the test's folder: relative paths in args are
  // under it.
  ToolRun Tool(const std::string& args) const { return ToolAt(VELMARIND_TOOL_PATH, args); }
  ToolRun ToolAt(const std::string& tool, const std::string& args) const {
    // The namespace has to be written out: inside the class the member ToolAt hides the free
    // function, and the call would not find the one with three parameters.
    return velmarind::ToolAt(dir.path(), tool, args);
  }
  // A path under the test's folder.
  std::filesystem::path At(const std::filesystem::path& relative) const { return dir.path() / relative; }

  TempDir dir;
  // Sees boxes raised in the test process, such as by Load. What the tool says in its own process
  // arrives in ToolRun::out instead.
  FakeMessageBox boxes;
};

TEST_F(ToolTest, ImportTsvWithHeaderNumbersEntriesAndEndsEveryLineWithLf) {
  // The input mixes CR LF and LF and has a blank line before the last row. The blank line takes no
  // number, so 本 becomes entry 3, not 4.
  WriteBytes(At("src.tsv"), "word\treading\tnote\tpos\n猫\tねこ\tcat\t7\r\n犬\tいぬ\tdog\t\n\n本\t\tbook\t名词\n");
  const ToolRun r = Tool("import --header --input src.tsv --output words.txt");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(ReadBytes(At("words.txt")),
            Utf16LeWithBom(u"1\t猫\tねこ\tcat\t7\n2\t犬\tいぬ\tdog\t\n3\t本\t\tbook\t名词\n"));
  const auto words = Load(At("words.txt"));
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0].strReading, u"ねこ");
  // The two forms of part of speech are both kept as written in the file. The code 7 is turned
  // into its name on reading, and here that name is 名词.
  EXPECT_EQ(PosText(words[0].PosView()), u"名词");
  EXPECT_EQ(words[2].nNumber, 3);
  EXPECT_TRUE(words[2].strReading.empty());
  EXPECT_EQ(words[2].strNote, u"book");
}

TEST_F(ToolTest, ImportCsvWithQuotesAndChosenColumns) {
  // The quoted fields hold what would break a line of the output: a TAB, which separates fields
  // there, and a line feed, which ends an entry. Both must come out as a space, so ap TAB ple
  // reads back as "ap ple".
  WriteBytes(At("src.csv"),
             "id,note,word,reading\r\n"
             "10,\"a \"\"quoted\"\", note\",apple,\"ap\tple\"\r\n"
             "11,\"two\nlines\",pear,pɛə\r\n");
  // Columns count from 1, and 0 means the table has no such column. With a number column the
  // file's own numbers 10 and 11 are used in place of 1 and 2.
  const ToolRun r = Tool("import --header --input src.csv --output out.txt --number-column 1 --word-column 3 "
                     "--reading-column 4 --note-column 2 --pos-column 0");
  ASSERT_EQ(r.status, 0) << r.out;
  const auto words = Load(At("out.txt"));
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0].nNumber, 10);
  EXPECT_EQ(words[0].strWord, u"apple");
  EXPECT_EQ(words[0].strReading, u"ap ple");
  EXPECT_EQ(words[0].strNote, u"a \"quoted\", note");
  EXPECT_EQ(words[1].nNumber, 11);
  EXPECT_EQ(words[1].strNote, u"two lines");
  EXPECT_EQ(words[1].strReading, u"pɛə");
}

TEST_F(ToolTest, ScrambleGivesAFileTheProgramReadsAndUnscrambleRestoresIt) {
  WriteBytes(At("src.tsv"), "word\treading\tnote\tpos\nHaus\thaʊs\tHaus\t7\nBaum\tbaʊm\ttree\t\n");
  ASSERT_EQ(Tool("import --header --input src.tsv --output plain.txt").status, 0);
  // The test makes no dat folder, so the tool has to make it. The upper-case ending also checks
  // that Load takes .DAT for a scrambled file, as it does .dat.
  ToolRun r = Tool("scramble --input plain.txt --output dat/German.DAT");
  ASSERT_EQ(r.status, 0) << r.out;
  const auto words = Load(At("dat/German.DAT"));
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[1].strWord, u"Baum");
  EXPECT_TRUE(boxes.shown.empty());
  r = Tool("unscramble --input dat/German.DAT --output back.txt");
  ASSERT_EQ(r.status, 0) << r.out;
  // Comparing bytes, not entries, also covers the byte-order mark and the line ends.
  EXPECT_EQ(ReadBytes(At("back.txt")), ReadBytes(At("plain.txt")));
}

TEST_F(ToolTest, RefusesToOverwriteItsInput) {
  WriteBytes(At("plain.txt"), Utf16LeWithBom(u"1\ta\n"));
  // The link's target is relative to the link's own folder. Through it the same file has two
  // names, so comparing the --input and --output texts would not be enough to notice that they are
  // one file.
  std::filesystem::create_symlink("plain.txt", At("link.txt"));
  for (const char* args : {"scramble --input plain.txt --output plain.txt",
                           "scramble --input plain.txt --output ./link.txt",
                           "unscramble --input plain.txt --output plain.txt",
                           "import --input plain.txt --output link.txt"}) {
    const ToolRun r = Tool(args);
    EXPECT_NE(r.status, 0) << args;
    EXPECT_NE(r.out.find("input"), std::string::npos) << r.out;
    // The content is compared after each run because a refusal that came after opening the output
    // for writing would already have emptied the input.
    EXPECT_EQ(ReadBytes(At("plain.txt")), Utf16LeWithBom(u"1\ta\n")) << args;
  }
}

TEST_F(ToolTest, BadInputsFailWithMessage) {
  // The length is given because the text holds NUL bytes; without it the view would end after "1".
  // The four bytes are "1" and a line feed in UTF-16LE.
  WriteBytes(At("nobom.txt"), std::string_view("1\0\n\0", 4));
  WriteBytes(At("bad.dat"), Utf16LeWithBom(u"1\ta\n"));
  WriteBytes(At("latin1.tsv"), "caf\xE9\tx\n");
  WriteBytes(At("open.csv"), "\"never closed,x\n");
  WriteBytes(At("good.txt"), Utf16LeWithBom(u"1\ta\n"));
  // Status 1 stands for an input that cannot be used, 2 for a command line that is wrong. The case
  // with --word-column x names files that do not exist and still expects 2, so the options must be
  // judged before files are opened.
  struct Case {
    const char* args;
    int status;
    const char* says;
  } cases[] = {
      {"scramble --input nobom.txt --output x.dat", 1, "byte-order mark"},
      {"unscramble --input bad.dat --output x.txt", 1, "trailer"},
      {"check --input bad.dat", 1, "缺少文件!"},
      {"check --input nobom.txt", 1, "byte-order mark"},
      {"import --input latin1.tsv --output x.txt", 1, "UTF-8"},
      {"import --input open.csv --output x.txt", 1, "never closed"},
      {"import --input missing.tsv --output x.txt", 1, "cannot read"},
      {"import --input latin1.tsv", 2, "--output"},
      {"import --input a --output b --word-column x", 2, "column"},
      {"frobnicate", 2, "unknown command"},
      {"check --input bad.dat --bogus", 2, "unknown option"},
      // Special files are refused before any open could wait on them.
      {"check --input fifo.txt", 1, "not a regular file"},
      {"check --input good.txt --progress fifo.dat", 1, "not a regular file"},
      {"import --input fifo.tsv --output x.txt", 1, "not a regular file"},
      {"scramble --input /dev/null --output x.dat", 1, "not a regular file"},
      {"unscramble --input fifo.dat --output x.txt", 1, "not a regular file"},
  };
  // No process ever writes to these pipes, so a plain blocking open for reading would wait without
  // end.
  for (const char* fifo : {"fifo.txt", "fifo.dat", "fifo.tsv"}) ASSERT_EQ(::mkfifo(At(fifo).c_str(), 0644), 0);
  // A hanging open would block the test: the alarm turns it into a failure.
  ::alarm(120);
  for (const Case& c : cases) {
    const ToolRun r = Tool(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
  }
  ::alarm(0);
  // The failing cases share these two output names, so one check after the loop shows that none of
  // them left a file behind, not even a partial one.
  EXPECT_FALSE(std::filesystem::exists(At("x.txt")));
  EXPECT_FALSE(std::filesystem::exists(At("x.dat")));
}

TEST_F(ToolTest, ImportSplitsRowsOnEveryKindOfLineEnd) {
  // line ends -> entries (a lone CR as old spreadsheet exports write it)
  struct Case {
    const char* name;
    const char* file;
    const char* input;
  } cases[] = {
      {"LF tsv", "lf.tsv", "a\tx\nb\ty\nc\tz\n"},
      {"CR LF tsv", "crlf.tsv", "a\tx\r\nb\ty\r\nc\tz\r\n"},
      {"CR tsv", "cr.tsv", "a\tx\rb\ty\rc\tz\r"},
      {"mixed tsv", "mixed.tsv", "a\tx\rb\ty\r\nc\tz"},
      {"CR csv", "cr.csv", "a,x\rb,y\rc,z\r"},
      {"CR csv quoted", "q.csv", "a,x\r\"b\",\"y\"\rc,z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(At(c.file), c.input);
    const ToolRun r = Tool(std::string("import --input ") + c.file + " --output out.txt");
    ASSERT_EQ(r.status, 0) << r.out;
    // Two input columns become word and reading; the two TABs at the end stand for an empty note
    // and an empty part of speech. The same result is expected for each case, with or without an
    // end on the last line.
    EXPECT_EQ(ReadBytes(At("out.txt")), Utf16LeWithBom(u"1\ta\tx\t\t\n2\tb\ty\t\t\n3\tc\tz\t\t\n"));
  }
  // A line end inside quotes stays in the field (as a space) and counts as a line.
  WriteBytes(At("inner.csv"), "a,\"x\ry\"\rb,\"z\"\r,\"bad\" q\r");
  const ToolRun r = Tool("import --input inner.csv --output out.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("line 4: text after a closing quote"), std::string::npos) << r.out;
}

TEST_F(ToolTest, ImportReadsTsvFieldsQuotedAsSpreadsheetsWriteThem) {
  // In a TSV a quote has meaning when it opens the field and its partner stands right before a
  // TAB, a line end or the end of the file. Otherwise the quotes are plain text: "a"b stays as it
  // is, and an unclosed quote does not swallow the next row. CSV input is stricter and is refused
  // in those two cases. A CR LF inside quotes gives two spaces, one for each character.
  struct Case {
    const char* name;
    const char* input;
    const char16_t* expected;
  } cases[] = {
      {"comma inside quotes", "\"hola, amigo\"\thello\n", u"1\thola, amigo\thello\t\t\n"},
      {"doubled quotes", "\"say \"\"hi\"\"\"\t\"\"\"x\"\"\"\n", u"1\tsay \"hi\"\t\"x\"\t\t\n"},
      {"empty quoted field", "a\t\"\"\tnote\n", u"1\ta\t\tnote\t\n"},
      {"line break inside quotes", "\"two\r\nlines\"\tx\nnext\ty\n",
       u"1\ttwo  lines\tx\t\t\n2\tnext\ty\t\t\n"},
      {"TAB inside quotes", "\"a\tb\"\tx\n", u"1\ta b\tx\t\t\n"},
      {"quoted last field without line end", "a\t\"b c\"", u"1\ta\tb c\t\t\n"},
      {"quote inside a field is text", "5\" disk\tx\"y\"\n", u"1\t5\" disk\tx\"y\"\t\t\n"},
      {"text after the closing quote", "\"a\"b\tx\n", u"1\t\"a\"b\tx\t\t\n"},
      {"never closed", "\"open\tx\nb\ty\n", u"1\t\"open\tx\t\t\n2\tb\ty\t\t\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(At("q.tsv"), c.input);
    // Cases after the first find out.txt already there, so this also needs import to replace an
    // existing output.
    const ToolRun r = Tool("import --input q.tsv --output out.txt");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(ReadBytes(At("out.txt")), Utf16LeWithBom(c.expected));
  }
}

TEST_F(ToolTest, ImportToADatNameWritesAScrambledFileTheProgramReads) {
  WriteBytes(At("src.tsv"), "Haus\thaʊs\thouse\nBaum\tbaʊm\ttree\n");
  // Apart from the ending of the output name, nothing in the command asks for scrambling.
  const ToolRun r = Tool("import --input src.tsv --output dat/German.dat");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("scrambled"), std::string::npos) << r.out;
  const auto words = Load(At("dat/German.dat"));
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0].strWord, u"Haus");
  EXPECT_EQ(words[1].strNote, u"tree");
  EXPECT_TRUE(boxes.shown.empty());  // no "缺少文件!"
}

TEST_F(ToolTest, ScrambleAndUnscrambleAreExactInversesOnTheGoldenFiles) {
  // The paths are absolute because the tool runs in the test's folder. Both directions are
  // compared with stored bytes: a round trip alone would still pass if the two commands changed in
  // the same way, and existing files would no longer be readable.
  const std::string fixtures = std::string(VELMARIND_SOURCE_DIR) + "/tests/words/fixtures/";
  for (const char* body : {"even", "odd"}) {
    SCOPED_TRACE(body);
    const std::string plain = fixtures + "plain_" + body + ".bin";
    const std::string golden = fixtures + "golden_" + body + ".dat";
    ToolRun r = Tool("unscramble --input '" + golden + "' --output back.bin");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(ReadBytes(At("back.bin")), ReadBytes(plain));
    r = Tool("scramble --input '" + plain + "' --output again.dat");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(ReadBytes(At("again.dat")), ReadBytes(golden));
  }
}

TEST_F(ToolTest, CheckAndImportWarnAboutNumbersThatMakeHugeOrUnsavableFiles) {
  WriteBytes(At("words.txt"), Utf16LeWithBom(u"1\ta\n16777216\ttypo\n70000\tbig\n3\tc\n"));
  ToolRun r = Tool("check --input words.txt");
  ASSERT_EQ(r.status, 0) << r.out;
  // The progress file holds a 4-byte flag for each number from 0 up, so number 70000 needs (70000
  // + 1) * 4 = 280004 bytes. These are warnings, and the status stays 0.
  for (const char* says : {"can never be saved as mastered", "lines whose number can never be saved: 1 (line 2)",
                           "number 70000 makes the progress file 280004 bytes",
                           "lines whose number makes a large progress file: 1 (line 3)"}) {
    EXPECT_NE(r.out.find(says), std::string::npos) << says << "\n" << r.out;
  }
  WriteBytes(At("src.tsv"), "1\ta\n16777216\ttypo\n70000\tbig\n");
  r = Tool("import --input src.tsv --output out.txt --number-column 1 --word-column 2 --reading-column 0 "
           "--note-column 0 --pos-column 0");
  ASSERT_EQ(r.status, 0) << r.out;
  // The highest number that can be saved follows from the size limit of the progress file:
  // (1048575 + 1) * 4 = 4194304 bytes, the bound the oversized file below is measured against.
  EXPECT_NE(r.out.find("line 2: number 16777216 is above 1048575"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("line 3: number 70000 makes the progress file"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("line 1:"), std::string::npos) << r.out;
}

TEST_F(ToolTest, CheckReadsAnOversizedProgressFileOnlyUpToTheBoundAndSaysWhy) {
  WriteBytes(At("words.txt"), Utf16LeWithBom(u"1\ta\n2\tb\n"));
  // Twelve bytes are the flags of numbers 0, 1 and 2. The last one is set, so of the entries 1 and
  // 2 it is 2 that counts as mastered.
  WriteBytes(At("WordK1.dat"), std::string("\0\0\0\0\0\0\0\0\1\0\0\0", 12));
  // Growing the file adds zeros after the flags: 400 * 1048576 = 419430400 bytes. The set flag
  // stays at the front, inside the part that is read, so the count must still be 1 of 2.
  std::filesystem::resize_file(At("WordK1.dat"), 400ull << 20);  // sparse
  const ToolRun r = Tool("check --input words.txt --progress WordK1.dat");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("is 419430400 bytes, more than the 4194304 the program reads"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("never makes the file smaller"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("mastered: 1 of 2"), std::string::npos) << r.out;
  EXPECT_EQ(std::filesystem::file_size(At("WordK1.dat")), 400ull << 20);
}

TEST_F(ToolTest, CheckReportsProblemsAsTheProgramSeesThem) {
  WriteBytes(At("words.txt"), Utf16LeWithBom(u"1\ta\tb\tc\t7\n"
                                          u"0\tzero\n"
                                          u"x\tnot a number\n"
                                          u"3\tdup\n"
                                          u"3\tdup again\n"
                                          u"4\tcode\tr\tn\t30\n"
                                          u"5\tlast line without feed"));
  // A progress file of 3 flags with entry 1 mastered.
  WriteBytes(At("WordK1.dat"), std::string("\0\0\0\0\1\0\0\0\0\0\0\0\0\0\0\0", 16));
  // The 16 bytes hold the flags 0 to 3. Entry 4 would need bytes 16 to 19, so it lies beyond them
  // and is reported with its line, 6.
  const ToolRun r = Tool("check --input words.txt --progress WordK1.dat");
  ASSERT_EQ(r.status, 0) << r.out;
  for (const char* says : {"entries: 6", "number 0 (never mastered): 2 (line 2, 3)", "duplicate number 3: lines 4, 5",
                           "after the last line feed", "without a name: 1 (line 6)", "mastered: 1 of 6",
                           "beyond the progress file's flags: 1 (line 6)"}) {
    EXPECT_NE(r.out.find(says), std::string::npos) << says << "\n" << r.out;
  }
}

TEST_F(ToolTest, HelpDocumentsTheScrambleConstants) {
  const ToolRun r = Tool("--help");
  ASSERT_EQ(r.status, 0);
  char hex[8];
  // The expected text is built from the constants themselves, so the help has to change along with
  // them. The buffer has room for 0x, five digits and the NUL; %04X writes four digits for a
  // 16-bit value.
  std::snprintf(hex, sizeof hex, "0x%04X", scramble::kSeed);
  EXPECT_NE(r.out.find(hex), std::string::npos);
  std::snprintf(hex, sizeof hex, "0x%04X", scramble::kFoldMask);
  EXPECT_NE(r.out.find(hex), std::string::npos);
  EXPECT_NE(r.out.find(ToUtf8(scramble::kKeyString)), std::string::npos);
  EXPECT_NE(r.out.find("\"VMD\""), std::string::npos);
}

// A portable program folder (p/dat with settings, progress of level 1) and
// a word file made by import, as a user has them before add-level.
class AddLevelTest : public ToolTest {
 protected:
  // A fatal failure in here keeps the test body from running, so the tests may count on Mine.txt
  // and the folder p being there.
  void SetUp() override {
    ToolTest::SetUp();
    WriteBytes(At("p/velmarind"), "program");
    // WA and a number give a level's name, WB and the same number its word file, and Count the
    // number of levels. The next level added is therefore WA3 and WB3 with Count=3.
    WriteBytes(At(kIni), "[Setting]\nTime1=5\n\n[Word]\nCount=2\nWA1=日语\nWB1=a.txt\nWA2=德语入门\nWB2=b.txt\n");
    WriteBytes(At("p/dat/WordK1.dat"), std::string("\1\0\0\0\1\0\0\0", 8));
    WriteBytes(At("words.tsv"), "cat\tkæt\t猫\nsea\tsiː\t海\n");
    ASSERT_EQ(Tool("import --input words.tsv --output Mine.txt").status, 0);
  }
  static constexpr const char* kIni = "p/dat/Velmarind.ini";
};

TEST_F(AddLevelTest, CopiesTheWordFileAndAppendsTheLevelToAPortableFolder) {
  const ToolRun r = Tool("add-level --name 我的英语 --input Mine.txt --folder p");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(ReadBytes(At("p/dat/Mine.txt")), ReadBytes(At("Mine.txt")));
  // The whole file is compared, so the other section, the blank line and the order of the old
  // levels must survive the change.
  EXPECT_EQ(ReadBytes(At(kIni)), "[Setting]\nTime1=5\n\n[Word]\nCount=3\nWA1=日语\nWB1=a.txt\nWA2=德语入门\nWB2=b.txt\n"
                             "WA3=我的英语\nWB3=Mine.txt\n");
  EXPECT_EQ(ReadBytes(At("p/dat/WordK1.dat")), std::string("\1\0\0\0\1\0\0\0", 8));
  // It says the level's number, its entries and the labels its name gives.
  EXPECT_NE(r.out.find("level 3"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2 entries"), std::string::npos) << r.out;
  // The labels follow from the level's name: 我的英语 contains 英语 and gets these, while 日语二 further
  // down gets 日文 and 假名.
  EXPECT_NE(r.out.find("英文, 音标"), std::string::npos) << r.out;

  // Once only; a scrambled file is taken as such.
  const ToolRun again = Tool("add-level --name 又一次 --input Mine.txt --folder p");
  // The second call has a new name but the same word file, and the file alone is enough for a
  // refusal.
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.out.find("already level 3"), std::string::npos) << again.out;
  ASSERT_EQ(Tool("scramble --input Mine.txt --output Mine.dat").status, 0);
  const ToolRun scrambled = Tool("add-level --name 日语二 --input Mine.dat --folder p");
  ASSERT_EQ(scrambled.status, 0) << scrambled.out;
  EXPECT_NE(scrambled.out.find("日文, 假名"), std::string::npos) << scrambled.out;
  // The refused call used up no number, so the scrambled file becomes level 4 and is listed under
  // its own name.
  EXPECT_EQ(CProfile(At(kIni)).GetString(u"Word", u"WB4", u""), u"Mine.dat");
}

TEST_F(AddLevelTest, RefusesWhatWouldNotMakeAWorkingLevelAndChangesNothing) {
  WriteBytes(At("empty.txt"), std::string("\xFF\xFE", 2));
  WriteBytes(At("p/dat/Other.txt"), "someone else's list");
  WriteBytes(At("Other.txt"), ReadBytes(At("Mine.txt")));
  WriteBytes(At("nodat/velmarind"), "program");
  WriteBytes(At("latin1.tsv"), "caf\xE9\tx\n");
  struct Case {
    // A std::string because one case is built at run time. The single quotes carry a CR, a line
    // feed or a leading space through the shell into the name, so it is the tool that refuses
    // them.
    std::string args;
    int status;
    const char* says;
  } cases[] = {
      {"add-level --name 'a\rb' --input Mine.txt --folder p", 2, "--name must be"},
      {"add-level --name " + std::string(300, 'n') + " --input Mine.txt --folder p", 2, "--name must be"},
      {"add-level --name ' x' --input Mine.txt --folder p", 2, "--name must be"},
      {"add-level --name x --input latin1.tsv --folder p", 1, "not valid UTF-8"},
      {"add-level --name x --input Mine.dat --folder p", 1, "cannot read"},
      {"add-level --name x --input empty.txt --folder p", 1, "holds no entries"},
      {"add-level --name x --input Mine.txt --folder nodat", 1, "not a program folder"},
      {"add-level --name x --input Other.txt --folder p", 1, "already exists with other content"},
      {"add-level --name 'two\nlines' --input Mine.txt --folder p", 2, "--name must be"},
      {"add-level --input Mine.txt --folder p", 2, "needs --name"},
      {"add-level --name x --input Mine.txt --output y --folder p", 2, "unknown option"},
  };
  const std::string before = ReadBytes(At(kIni));
  // The order in which a directory is listed is unspecified, so the names are sorted before two
  // listings are compared.
  auto listing = [this] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(At("p/dat"))) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  // Taken after the files above are in place, so that a later difference can come only from the
  // tool.
  const std::vector<std::string> files = listing();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const ToolRun r = Tool(c.args);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_EQ(ReadBytes(At(kIni)), before);
    // Nothing is left in the folder: no copy of the word file.
    EXPECT_EQ(listing(), files);
  }
  // The listing compares names alone; overwriting Other.txt would not show there, so its content
  // is checked as well.
  EXPECT_EQ(ReadBytes(At("p/dat/Other.txt")), "someone else's list");
}

// An installed copy: the tool in <prefix>/bin, the shipped data in
// <prefix>/share/velmarind, the user's folder not made yet.
TEST_F(ToolTest, AddLevelFillsTheUsersFolderFirstAndKeepsItPrivate) {
  namespace fs = std::filesystem;
  fs::create_directories(At("usr/bin"));
  // Run from this copy, the tool has usr/share/velmarind beside its own bin folder. No --folder is
  // given below, so where it works depends on this layout and on XDG_DATA_HOME.
  fs::copy_file(VELMARIND_TOOL_PATH, At("usr/bin/velmarind-words"));
  WriteBytes(At("usr/share/velmarind/dat/Velmarind.ini"), "[Setting]\nFlag1=3\n[Word]\nCount=1\nWA1=日语\nWB1=a.txt\n");
  WriteBytes(At("usr/share/velmarind/dat/a.txt"), "shipped words");
  WriteBytes(At("words.tsv"), "cat\tkæt\t猫\n");
  const std::string env = "XDG_DATA_HOME='" + (dir.path() / "data").string() + "' ";
  ASSERT_EQ(Tool("import --input words.tsv --output Mine.txt").status, 0);
  // ToolAt quotes the tool's path as the first word of the command, and a variable cannot be set
  // in front of it. So env is the program that is run, and it sets the variable for the tool. The
  // relative path works because the shell has changed to the test's folder.
  const ToolRun r = ToolAt("/usr/bin/env", env + "usr/bin/velmarind-words add-level --name 我的法语 --input Mine.txt");
  ASSERT_EQ(r.status, 0) << r.out;
  const fs::path user = dir.path() / "data/velmarind";
  EXPECT_EQ(ModeOf(user), 0700u);
  EXPECT_EQ(ModeOf(user / "dat"), 0700u);
  EXPECT_EQ(ReadBytes(user / "dat/a.txt"), "shipped words");
  // The shipped settings come over first and the new level is appended to the copy, as level 2
  // behind the shipped one. The shipped file itself must stay as it was, which the last check
  // compares.
  EXPECT_EQ(ReadBytes(user / "dat/Velmarind.ini"),
            "[Setting]\nFlag1=3\n[Word]\nCount=2\nWA1=日语\nWB1=a.txt\nWA2=我的法语\nWB2=Mine.txt\n");
  EXPECT_TRUE(fs::exists(user / "dat/Velmarind.shipped"));
  EXPECT_EQ(ReadBytes(At("usr/share/velmarind/dat/Velmarind.ini")),
            "[Setting]\nFlag1=3\n[Word]\nCount=1\nWA1=日语\nWB1=a.txt\n");
}

// import writing straight into the per-user folder before the program's
// first start makes that folder the user's alone, as the program would;
// other output folders are made as usual.
TEST_F(ToolTest, ImportMakesThePerUserFolderPrivate) {
  WriteBytes(At("words.tsv"), "cat\tkæt\t猫\n");
  const std::filesystem::path data = dir.path() / "data";
  const std::string env = "XDG_DATA_HOME='" + data.string() + "' ";
  // The tool inherits this mask. It makes the modes below the same on each machine: an ordinary
  // folder gets 0777 without 022, which is 0755, so a 0700 folder must have been asked for. The
  // mask belongs to the whole test process, and it is put back before the ASSERT lines, which may
  // leave the test early.
  const mode_t oldMask = ::umask(022);
  const ToolRun mine = ToolAt("/usr/bin/env", env + "'" + VELMARIND_TOOL_PATH + "' import --input words.tsv --output '" +
                                                (data / "velmarind/dat/Mine.txt").string() + "'");
  const ToolRun other = Tool("import --input words.tsv --output out/sub/Mine.txt");
  ::umask(oldMask);
  ASSERT_EQ(mine.status, 0) << mine.out;
  ASSERT_EQ(other.status, 0) << other.out;
  EXPECT_EQ(ModeOf(data / "velmarind"), 0700u);
  EXPECT_EQ(ModeOf(data / "velmarind/dat"), 0700u);
  EXPECT_EQ(ModeOf(At("out/sub")), 0755u);
}

}  // namespace
}  // namespace velmarind

namespace velmarind {
namespace {

// Both roads read every encoding and kind through one reader: what import
// writes from each file a learner brings.
TEST_F(ToolTest, ImportReadsEveryEncodingAndKindAndSaysWhatItFound) {
  // Without a header the rows get a part of speech field, so each ends in a TAB and nothing after
  // it. With a header that names no such column the field is left out, and the TAB with it.
  const Text fourColumns = u"1\tcat\tkæt\t猫\t\n2\tsea\tsiː\t海\t\n";
  const Text threeColumns = u"1\tcat\tkæt\t猫\n2\tsea\tsiː\t海\n";  // a header naming no part of speech
  struct Case {
    const char* file;
    // A std::string, because UTF-16 text is full of zero bytes and a plain char pointer would lose
    // the length.
    std::string bytes;
    const char* says;
    const Text& expected;
  } cases[] = {
      {"excel.txt", ToUtf16Bytes(u"cat\tkæt\t猫\r\nsea\tsiː\t海\r\n", ByteOrder::kLittleEndian, true),
       "UTF-16LE (byte-order mark), TSV", fourColumns},
      {"nobom.txt", ToUtf16Bytes(u"cat\tkæt\t猫\nsea\tsiː\t海\n", ByteOrder::kLittleEndian, false),
       "UTF-16LE (no byte-order mark)", fourColumns},
      {"header.csv", "\xEF\xBB\xBF" "单词,读音,释义\r\ncat,kæt,猫\r\nsea,siː,海\r\n",
       "UTF-8 (byte-order mark), CSV, header row recognised", threeColumns},
      {"reordered.tsv", "meaning\tword\treading\n猫\tcat\tkæt\n海\tsea\tsiː\n", "header row recognised", threeColumns},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteBytes(At(c.file), c.bytes);
    // No --header is given: the header row has to be recognised by its words. In reordered.tsv it
    // also sets the order, so the first column, meaning, ends up as the note.
    const ToolRun r = Tool(std::string("import --input ") + c.file + " --output out.txt");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_EQ(ReadBytes(At("out.txt")), Utf16LeWithBom(c.expected));
  }
  // Latin-1 is neither UTF-8 nor GBK: refused with a way out, read when named.
  WriteBytes(At("latin1.txt"), "caf\xE9\tcoffee\n");
  // The byte E9 is followed by a TAB, which cannot continue a character in UTF-8 or in GBK. With
  // windows-1252 named, the same byte is é.
  ToolRun r = Tool("import --input latin1.txt --output out.txt");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("give its encoding"), std::string::npos) << r.out;
  r = Tool("import --input latin1.txt --output out.txt --encoding windows-1252");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(ReadBytes(At("out.txt")), Utf16LeWithBom(u"1\tcafé\tcoffee\t\t\n"));
  // A GBK export with a stray byte: read, the byte told.
  WriteBytes(At("gbk.txt"), "cat\t\xC6\xBB\xB9\xFB\xFF\n");
  const ToolRun gbk = Tool("import --input gbk.txt --output out.txt");
  ASSERT_EQ(gbk.status, 0) << gbk.out;
  EXPECT_NE(gbk.out.find("1 bytes could not be read as GB18030 (first on line 1)"), std::string::npos) << gbk.out;
  // C6 BB and B9 FB are the two characters 苹果; FF starts no character and becomes U+FFFD, so the
  // place of the loss stays visible in the entry.
  EXPECT_EQ(ReadBytes(At("out.txt")), Utf16LeWithBom(u"1\tcat\t苹果\uFFFD\t\t\n"));
}

TEST_F(ToolTest, ImportsAnAnkiPackageWholeOrOneDeck) {
  // The script writes the packages used below into the test's folder, so this test needs python3
  // on the machine.
  const std::string make = std::string("python3 '") + VELMARIND_SOURCE_DIR + "/tests/import/make_decks.py' '" +
                           dir.path().string() + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  ToolRun r = Tool("import --input old.apkg --output all.txt");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("2 media files (pictures, sounds) are not imported"), std::string::npos) << r.out;
  EXPECT_EQ(ReadBytes(At("all.txt")),
            Utf16LeWithBom(u"1\t猫\tねこ\t猫; cat\t\n2\t犬\tいぬ\t狗 & dog\t\n3\tParis is the capital of France\t\t巴黎\t\n"));
  // Choosing a deck leaves out the third entry, and the numbers start at 1 within the chosen deck.
  r = Tool("import --input new.colpkg --output n5.txt --deck 日语::N5");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(ReadBytes(At("n5.txt")), Utf16LeWithBom(u"1\t猫\tねこ\t猫; cat\t\n2\t犬\tいぬ\t狗 & dog\t\n"));
  r = Tool("import --input new.colpkg --output x.txt --deck Nope");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("no deck named 'Nope'; its decks:\n  Default\n  日语::N5"), std::string::npos) << r.out;
  r = Tool("import --input bomb.apkg --output x.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("largest read is 512 MiB"), std::string::npos) << r.out;
  // Both refused imports, the unknown deck and the oversized package, were given this output name.
  EXPECT_FALSE(std::filesystem::exists(At("x.txt")));
}

// add-level takes a table or a deck itself: imported, written to dat/, listed.
TEST_F(AddLevelTest, ImportsATableOrADeckAndStartsItsProgressEmpty) {
  // The header names word and meaning but no reading, so the entry keeps an empty reading field:
  // cat, two TABs, 猫.
  WriteBytes(At("excel.txt"), ToUtf16Bytes(u"单词\t释义\r\ncat\t猫\r\n", ByteOrder::kLittleEndian, true));
  // An old progress file of level 3 (a level removed by hand) is set aside.
  WriteBytes(At("p/dat/WordK3.dat"), std::string("\1\0\0\0\1\0\0\0", 8));
  // The folder has two levels, so the new one is level 3 and its progress file is WordK3.dat. Left
  // in place, the old file's flag for number 1 would show cat as mastered from the start. It is
  // renamed, not deleted, so the old progress can still be recovered.
  ToolRun r = Tool("add-level --name 我的英语 --input excel.txt --folder p");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(ReadBytes(At("p/dat/excel.txt")), Utf16LeWithBom(u"1\tcat\t\t猫\n"));
  EXPECT_EQ(CProfile(At(kIni)).GetString(u"Word", u"WB3", u""), u"excel.txt");
  EXPECT_FALSE(std::filesystem::exists(At("p/dat/WordK3.dat")));
  EXPECT_EQ(ReadBytes(At("p/dat/WordK3.dat.old")), std::string("\1\0\0\0\1\0\0\0", 8));
  EXPECT_NE(r.out.find("renamed to WordK3.dat.old"), std::string::npos) << r.out;
  // Excel's Unicode text with numbers first (CR LF line ends) is a table too.
  WriteBytes(At("numbered.txt"), ToUtf16Bytes(u"1\tdog\t\t狗\r\n", ByteOrder::kLittleEndian, true));
  r = Tool("add-level --name 编号 --input numbered.txt --folder p");
  ASSERT_EQ(r.status, 0) << r.out;
  // The row is numbered like that of another table, and its four columns are taken in order, so
  // the 1 it starts with stands in the word field.
  EXPECT_EQ(ReadBytes(At("p/dat/numbered.txt")), Utf16LeWithBom(u"1\t1\tdog\t\t狗\n"));
  // A name already listed is refused, and nothing is written.
  WriteBytes(At("more.tsv"), "dog\t狗\n");
  // Here the file is new and the name is the one taken, the reverse of the refusal by file in the
  // earlier test.
  r = Tool("add-level --name 我的英语 --input more.tsv --folder p");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("a level named '我的英语' is already"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(At("p/dat/more.txt")));
  // Two levels from the setup and the two added above make 4; the refused one is not counted.
  EXPECT_EQ(CProfile(At(kIni)).GetInt(u"Word", u"Count", 0), 4);
}

}  // namespace
}  // namespace velmarind
