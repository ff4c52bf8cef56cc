// Anki packages made at test time by tests/import/make_decks.py from the
// documented schema: the older collection (JSON in col) and the current
// one (its own tables, zstd-compressed), two note types, HTML, a cloze,
// media; and the packages that must be refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "import/anki_deck.h"
#include "support/test_support.h"

namespace velmarind::import {
namespace {

using testing::TempDir;

// Builds the decks once for the whole suite and shares one folder between its tests, which reach
// the files through Deck(). The refusal test adds a FIFO of its own there, so the script must not
// write a file of that name.
class AnkiDeckTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    decks = new TempDir;
    // The single quotes keep a path with spaces in one piece for the shell, so neither path may
    // hold a single quote itself.
    const std::string cmd = std::string("python3 '") + VELMARIND_SOURCE_DIR + "/tests/import/make_decks.py' '" +
                            decks->path().string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  static void TearDownTestSuite() {
    delete decks;
    decks = nullptr;
  }
  static std::filesystem::path Deck(const char* name) { return decks->path() / name; }
  // Null outside the suite's run, so Deck() may be called only while the tests of this fixture
  // run.
  static TempDir* decks;
};
TempDir* AnkiDeckTest::decks = nullptr;

// Copies each row out of the callback, which gets it only by reference. Deck 0 stands for every
// deck, as the test below expects.
std::vector<Row> Rows(const AnkiPackage& p, int64_t deck) {
  std::vector<Row> rows;
  ForEachAnkiRow(p, deck, [&](Row& row, size_t) {
    rows.push_back(row);
    return true;
  });
  return rows;
}

TEST_F(AnkiDeckTest, ReadsTheOlderAndTheCurrentCollectionFromTheirOwnTables) {
  struct Case {
    const char* file;
    const char* collection;
    size_t media;
  } cases[] = {{"old.apkg", "collection.anki2", 2}, {"new.colpkg", "collection.anki21b", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    AnkiPackage p;
    std::string error;
    ASSERT_TRUE(ReadAnkiPackage(Deck(c.file), p, error)) << error;
    EXPECT_EQ(p.collection, c.collection);
    EXPECT_EQ(p.mediaFiles, c.media);
    ASSERT_EQ(p.types.size(), 2u);
    EXPECT_EQ(p.types[0].name, "日语词汇");
    EXPECT_EQ(p.types[0].fields, (std::vector<std::string>{"Expression", "Reading", "Meaning"}));
    // The places stand for number, word, reading, meaning and part of speech. Each holds a field's
    // position counted from 1, or 0 for none: Expression, field 1, is the word and there is no
    // number field.
    EXPECT_EQ(p.types[0].map, (ColumnMap{0, 1, 2, 3, 0}));
    EXPECT_EQ(p.types[1].fields, (std::vector<std::string>{"Text", "Back Extra"}));
    // The cloze type has no reading, so that place stays 0 and Back Extra, field 2, gives the
    // meaning.
    EXPECT_EQ(p.types[1].map, (ColumnMap{0, 1, 0, 2, 0}));
    ASSERT_EQ(p.decks.size(), 2u);
    EXPECT_EQ(p.decks[0].name, "Default");
    EXPECT_EQ(p.decks[0].notes, 1u);
    EXPECT_EQ(p.decks[1].name, "日语::N5");
    EXPECT_EQ(p.decks[1].notes, 2u);
    // Rows carry four columns, without the number. A place mapped to 0 comes out as an empty
    // string, like the reading in the third row.
    const std::vector<Row> all = {{"猫", "ねこ", "猫; cat", ""},
                                  {"犬", "いぬ", "狗 & dog", ""},
                                  {"Paris is the capital of France", "", "巴黎", ""}};
    EXPECT_EQ(Rows(p, 0), all);
    EXPECT_EQ(Rows(p, p.decks[1].id), (std::vector<Row>{all[0], all[1]}));
    // The cloze note's second card lies in the other deck: its first card decides.
    EXPECT_EQ(Rows(p, p.decks[0].id), (std::vector<Row>{all[2]}));
  }
}

TEST_F(AnkiDeckTest, RefusesWhatIsNoDeckOrTooLargeWithAMessage) {
  struct Case {
    const char* file;
    const char* says;
  } cases[] = {
      {"bomb.apkg", "600 MiB unpacked; the largest read is 512 MiB"},
      {"notzip.apkg", "not an Anki package"},
      {"missing.apkg", "cannot read it"},
      {"fifo.apkg", "not a regular file"},  // refused at once, never waited on
  };
  // A plain open of a FIFO for reading blocks until a writer comes, and none does here, so a
  // reader that tried it would hang the test rather than fail it.
  ASSERT_EQ(::mkfifo(Deck("fifo.apkg").c_str(), 0644), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    AnkiPackage p;
    std::string error;
    EXPECT_FALSE(ReadAnkiPackage(Deck(c.file), p, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

// A cloze mark needs a number after the c: {{c12::France::country}} gives France without its hint,
// while {{c:: stays as written. Unknown entities stay too, and a tag never closed is dropped.
TEST(AnkiFieldTextTest, StripsMarkupToTheTextALearnerReads) {
  struct Case {
    const char* html;
    const char* text;
  } cases[] = {
      {"<b>猫</b>", "猫"},
      {"one<br>two<br/>three", "one two three"},
      {"<div>a</div><div>b</div>", "a b"},
      {"&lt;tag&gt; &amp; &quot;q&quot; &#26085;&#x672C;", "<tag> & \"q\" 日本"},
      {"&bogus; & alone", "&bogus; & alone"},
      {"{{c1::Paris}} and {{c12::France::country}}", "Paris and France"},
      {"{{c::not a cloze}}", "{{c::not a cloze}}"},
      {"word[sound:a.mp3] <img src=\"x.jpg\">", "word"},
      {"<style>.card { color: red }</style>text", "text"},
      {"  spaced \n\t out  ", "spaced out"},
      {"cut <b", "cut"},
  };
  for (const Case& c : cases) EXPECT_EQ(AnkiFieldText(c.html), c.text) << c.html;
}

// Names win over positions: with Meaning before Vocabulary, the word is field 2 and the meaning
// field 1. Where names tell nothing, as with Q and A, the first field is the word and the second
// the meaning.
TEST(AnkiFieldTextTest, DefaultFieldsFollowTheirNames) {
  struct Case {
    std::vector<std::string> fields;
    ColumnMap map;
  } cases[] = {
      {{"Front", "Back"}, {0, 1, 0, 2, 0}},
      {{"单词", "读音", "释义", "词性"}, {0, 1, 2, 3, 4}},
      {{"Kanji", "Furigana", "English"}, {0, 1, 2, 3, 0}},
      {{"Q", "A", "Extra"}, {0, 1, 0, 2, 0}},
      {{"Meaning", "Vocabulary"}, {0, 2, 0, 1, 0}},
      {{"Only"}, {0, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(DefaultAnkiFields(c.fields), c.map) << c.fields[0];
}

}  // namespace
}  // namespace velmarind::import
