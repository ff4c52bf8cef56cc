// The table reader over real files: each encoding and byte-order mark, line
// ends, quoted fields, headers, blank lines and the files it must refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/codec.h"
#include "import/table_reader.h"
#include "support/test_support.h"

namespace velmarind::import {
namespace {

using testing::TempDir;
using testing::WriteBytes;

// The bare pointer carries no length, so the text ends at its first zero unit and cannot hold a
// NUL.
std::string Utf16(const char16_t* text, ByteOrder order, bool bom) { return ToUtf16Bytes(text, order, bom); }

// The rows of a file as the reader gives them, header included, blank rows
// skipped as the word file skips them.
struct Read {
  // Covers both steps, opening and walking the rows; whichever fails leaves it false, with the
  // message in error.
  bool ok = false;
  std::string error;
  Table table;
  std::vector<Row> rows;
};

// Opens the table and walks all its rows in one call, so a test need not know which step refuses a
// file. An empty encoding leaves the guess to the reader. When the walk fails, rows may still hold
// what came before the failure.
Read ReadFile(const std::filesystem::path& path, std::string_view encoding = {}) {
  Read r;
  r.ok = OpenTable(path, encoding, std::nullopt, 5, r.table, r.error);
  if (!r.ok) return r;
  r.ok = ForEachTableRow(
      r.table,
      [&](Row& row, size_t) {
        bool blank = true;
        // A row is blank when no field holds anything but spaces, tabs, CR or LF; a row without
        // fields counts as blank too. An ideographic space is not in the set, so a field holding
        // one keeps its row.
        for (const std::string& f : row) blank = blank && f.find_first_not_of(" \t\r\n") == std::string::npos;
        if (!blank) r.rows.push_back(row);
        return true;
      },
      r.error);
  return r;
}

TEST(TableReaderTest, ReadsEachEncodingAndKindAUserBrings) {
  struct Case {
    const char* name;
    const char* file;
    std::string bytes;
    // Compared with Description(), which also tells about the byte-order mark, and not with the
    // bare encoding name.
    const char* encoding;
    TableKind kind;
    std::vector<Row> rows;
  };
  // Shared by the first five cases, which hold the same two rows in different encodings, so a
  // difference points at the decoding.
  const std::vector<Row> fruit = {{"apple", "ˈæpl", "苹果"}, {"banana", "bəˈnɑːnə", "香蕉"}};
  // The .txt cases show that the content decides the kind there: tabs give kTsv, commas kCsv, and
  // with neither the file is kPlain, split at two spaces or an ideographic space. A single space
  // does not split, so "look up" stays one field.
  const Case cases[] = {
      {"UTF-8", "a.tsv", "apple\tˈæpl\t苹果\nbanana\tbəˈnɑːnə\t香蕉\n", "UTF-8", TableKind::kTsv, fruit},
      {"UTF-8 with BOM, CRLF", "b.txt", "\xEF\xBB\xBF" "apple\tˈæpl\t苹果\r\nbanana\tbəˈnɑːnə\t香蕉\r\n", "UTF-8 (byte-order mark)",
       TableKind::kTsv, fruit},
      {"Excel's Unicode text: UTF-16LE with BOM, CRLF", "c.txt",
       Utf16(u"apple\tˈæpl\t苹果\r\nbanana\tbəˈnɑːnə\t香蕉\r\n", ByteOrder::kLittleEndian, true),
       "UTF-16LE (byte-order mark)", TableKind::kTsv, fruit},
      {"UTF-16BE with BOM", "d.tsv", Utf16(u"apple\tˈæpl\t苹果\nbanana\tbəˈnɑːnə\t香蕉\n", ByteOrder::kBigEndian, true),
       "UTF-16BE (byte-order mark)", TableKind::kTsv, fruit},
      {"UTF-16LE without BOM, told by its zero bytes", "e.txt",
       Utf16(u"apple\tˈæpl\t苹果\nbanana\tbəˈnɑːnə\t香蕉\n", ByteOrder::kLittleEndian, false),
       "UTF-16LE (no byte-order mark)", TableKind::kTsv, fruit},
      {"GBK TSV from Chinese Windows", "f.txt", "1\t\xC6\xBB\xB9\xFB\n2\t\xCF\xE3\xBD\xB6\n", "GB18030", TableKind::kTsv,
       {{"1", "苹果"}, {"2", "香蕉"}}},
      {"CSV with quotes, a quoted comma, TAB and line break", "g.csv",
       "word,meaning\r\n\"run, ran\",\"跑\t步\"\r\n\"two\nlines\",x\r\n", "UTF-8", TableKind::kCsv,
       {{"word", "meaning"}, {"run, ran", "跑\t步"}, {"two\nlines", "x"}}},
      {"CSV told by its commas", "h.txt", "a,b,c\nd,e,f\n", "UTF-8", TableKind::kCsv, {{"a", "b", "c"}, {"d", "e", "f"}}},
      {"TSV quoted as spreadsheets write it", "i.tsv", "\"a\tb\"\t\"say \"\"hi\"\"\"\n", "UTF-8", TableKind::kTsv,
       {{"a\tb", "say \"hi\""}}},
      {"plain text: two spaces or an ideographic space", "j.txt", "look up  查找\napple\u3000苹果\nalone\n", "UTF-8",
       TableKind::kPlain, {{"look up", "查找"}, {"apple", "苹果"}, {"alone"}}},
      {"empty lines and a lone CR", "k.tsv", "\na\tx\r\r\nb\ty\n\n", "UTF-8", TableKind::kTsv, {{"a", "x"}, {"b", "y"}}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(dir.path() / c.file, c.bytes);
    const Read r = ReadFile(dir.path() / c.file);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.table.text.Description(), c.encoding);
    EXPECT_EQ(r.table.kind, c.kind);
    EXPECT_EQ(r.rows, c.rows);
    // A wrong guess could still decode by putting in replacement characters; zero shows that
    // nothing was lost.
    EXPECT_EQ(r.table.text.replaced, 0u);
  }
}

TEST(TableReaderTest, AStrayByteInAGbkFileBecomesOneReplacementAndIsTold) {
  TempDir dir;
  // 苹果 \xFF 香蕉 on line 2: 0xFF starts no GB18030 character.
  WriteBytes(dir.path() / "gbk.txt", "\xB5\xA5\xB4\xCA\t\xCA\xCD\xD2\xE5\n\xC6\xBB\xB9\xFB\xFF\t\xCF\xE3\xBD\xB6\n");
  const Read r = ReadFile(dir.path() / "gbk.txt");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.table.text.encoding, "GB18030");
  EXPECT_EQ(r.table.text.replaced, 1u);
  EXPECT_EQ(r.table.text.firstBadLine, 2u);
  // The header row is still among the rows: the reader only reports it, and leaving it out is up
  // to the caller.
  EXPECT_EQ(r.rows, (std::vector<Row>{{"单词", "释义"}, {"苹果\uFFFD", "香蕉"}}));
  // 单词 and 释义 name the word and meaning columns: a header.
  ASSERT_TRUE(r.table.header.has_value());
  EXPECT_EQ(*r.table.header, (ColumnMap{0, 1, 0, 2, 0}));
}

// The second case has its length spelled out because of the NULs inside. Its six zeros fall three
// on even and three on odd offsets, so they favour neither byte order. In the third, 0xE9 could
// start a GBK character, but the TAB after it cannot finish one.
TEST(TableReaderTest, RefusesWhatItCannotTellWithAMessageThatSaysWhatToDo) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string_view encoding;
    const char* says;
  } cases[] = {
      {"empty", "", {}, "is empty"},
      {"zero bytes in no UTF-16 order", std::string("ab\0\0cd\0\0\0\0ef", 12), {}, "utf-16le or utf-16be"},
      {"Latin-1 that is no GBK either", "caf\xE9\tx\n", {}, "not valid UTF-8 (line 1)"},
      {"an encoding iconv does not know", "a\tb\n", "no-such-encoding", "is not known"},
      {"a CSV quote never closed", "\"open,x\n", {}, "never closed"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case name becomes the file name, so it must be unique and hold no slash.
    const std::filesystem::path p = dir.path() / (std::string(c.name) + ".csv");
    WriteBytes(p, c.bytes);
    const Read r = ReadFile(p, c.encoding);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
  }
}

TEST(TableReaderTest, AGivenEncodingReplacesTheGuess) {
  TempDir dir;
  // Latin-1 is refused by the guess but read when named; UTF-16 without a
  // mark that the zero bytes cannot tell is read as named.
  WriteBytes(dir.path() / "latin1.tsv", "caf\xE9\tx\n");
  Read r = ReadFile(dir.path() / "latin1.tsv", "latin1");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.rows, (std::vector<Row>{{"café", "x"}}));
  // These 12 bytes hold just two zeros, the high bytes of the TAB and of the line end.
  WriteBytes(dir.path() / "cjk.tsv", Utf16(u"苹果\t香蕉\n", ByteOrder::kBigEndian, false));
  r = ReadFile(dir.path() / "cjk.tsv", "utf-16be");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.rows, (std::vector<Row>{{"苹果", "香蕉"}}));
}

// The map gives each column's position from 1, so "Word, Meaning, POS" becomes 0, 1, 0, 2, 3: no
// number and no reading. Spaces around a name do not count. One unknown field, or a missing word
// column, makes the row data.
TEST(TableReaderTest, RecognisesAHeaderOnlyWhenEveryFieldNamesAColumn) {
  struct Case {
    Row row;
    std::optional<ColumnMap> map;
  } cases[] = {
      {{"序号", "单词", "读音", "释义", "词性"}, ColumnMap{1, 2, 3, 4, 5}},
      {{"Word", " Meaning ", "POS"}, ColumnMap{0, 1, 0, 2, 3}},
      {{"Expression", "Reading", "Meaning"}, ColumnMap{0, 1, 2, 3, 0}},
      {{"apple", "苹果"}, std::nullopt},
      {{"word", "苹果"}, std::nullopt},    // an entry that happens to start with "word"
      {{"释义", "读音"}, std::nullopt},    // names no word column
      {{"", ""}, std::nullopt},
  };
  for (const Case& c : cases) {
    // The failure message reads the first field, so each case needs at least one.
    EXPECT_EQ(RecognizeHeader(c.row), c.map) << c.row[0];
  }
}

TEST(TableReaderTest, TheWordFileHoldsOneCleanLinePerRowAndWarnsAboutNumbers) {
  // The number comes from column 1, the word from 2 and the meaning from 3; reading and part of
  // speech have no source.
  WordFileBuilder b(ColumnMap{1, 2, 0, 3, 0}, "src.tsv");
  b.Add({"1", " apple ", "苹果\tfruit\r\nred"}, 1);
  b.Add({"", " ", ""}, 2);  // blank: skipped
  b.Add({"x", "pear", "梨"}, 3);
  // Flags run from 0 to 70000, which makes 70001 of 4 bytes each: the 280004 in the warning below.
  b.Add({"70000", "", "?"}, 4);
  std::string bytes, error;
  ASSERT_TRUE(b.Finish(bytes, error)) << error;
  // Three of the four rows count: a bad number or an empty word only warns, and just the blank row
  // is left out.
  EXPECT_EQ(b.Entries(), 3u);
  // TAB, CR and LF inside a field each become one space, so the CRLF before "red" leaves two. The
  // unmapped reading keeps its empty column.
  EXPECT_EQ(bytes, ToUtf16Bytes(u"1\tapple\t\t苹果 fruit  red\nx\tpear\t\t梨\n70000\t\t\t?\n", ByteOrder::kLittleEndian, true));
  const std::vector<std::string> expected = {
      "src.tsv line 3: number 'x' is not a positive number; the entry can never be mastered",
      "src.tsv line 4: number 70000 makes the progress file 280004 bytes long at its first click (one 4-byte flag per "
      "number up to it)",
      "src.tsv line 4: empty word"};
  EXPECT_EQ(b.Warnings(), expected);

  WordFileBuilder nul(ColumnMap{}, "nul.tsv");
  // The explicit length 3 keeps the NUL and the b; without it the string would end after the a.
  // The refusal is checked at Finish, not at Add.
  nul.Add({std::string("a\0b", 3)}, 1);
  EXPECT_FALSE(nul.Finish(bytes, error));
  EXPECT_NE(error.find("NUL"), std::string::npos);
}

}  // namespace
}  // namespace velmarind::import
