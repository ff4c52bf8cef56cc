#include "words/word_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "core/files.h"

#include "core/codec.h"
#include "support/fake_message_box.h"
#include "support/file_reads.h"
#include "support/test_support.h"
#include "words/progress.h"
#include "words/word_data.h"
#include "words/word_list.h"

namespace velmarind {
namespace {

using testing::TempDir;
using testing::Utf16LeWithBom;
using testing::WriteBytes;

std::string Units(std::initializer_list<uint16_t> units) {
  std::string out;
  for (uint16_t u : units) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

std::string Trailer(uint16_t t0, uint16_t t1, uint16_t t2, uint16_t t3) {
  const uint16_t k = scramble::FileKey();
  return Units({static_cast<uint16_t>(t0 ^ k), static_cast<uint16_t>(t1 ^ k), static_cast<uint16_t>(t2 ^ k),
                static_cast<uint16_t>(t3 ^ k)});
}

TEST(ScrambleConstants, KeyIsFoldedFromSeedKeyStringAndMask) {
  uint16_t k = 0x5A17;
  for (char16_t c : std::u16string_view(u"VeLmArNd")) k ^= static_cast<uint16_t>(c | 0x0821);
  EXPECT_EQ(scramble::FileKey(), k);
  EXPECT_EQ(scramble::BodyMask(10), static_cast<uint16_t>(10 ^ k));
  // Lengths 65536 apart share a mask.
  EXPECT_EQ(scramble::BodyMask(70000), scramble::BodyMask(70000 + 65536));
}

TEST(WordFileName, ScrambledOnlyWhenLastFourCharactersAreDotDat) {
  struct Case {
    const char* name;
    bool scrambled;
  } cases[] = {
      {"dat/words.dat", true}, {"dat/words.DAT", true}, {"dat/words.Dat", true}, {"words.dAt", true},
      {".dat", true},          {"dat/words.txt", false}, {"dat/wordsdat", false}, {"dat/words", false},
      {"dat", false},          {"words.dat ", false},    {"words.data", false},  {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsScrambledWordFileName(c.name), c.scrambled) << c.name;
}

TEST(PlainDecoder, Cases) {
  struct Case {
    const char* what;
    std::string bytes;
    bool assigned;
    Text text;
  } cases[] = {
      {"empty file", "", false, u""},
      {"one byte", "\xFF", false, u""},
      {"BOM only", "\xFF\xFE", true, u""},
      {"big-endian BOM", "\xFE\xFF\x00\x41", false, u""},
      {"no BOM", Units({u'A', u'\n'}), false, u""},
      {"text", Utf16LeWithBom(u"1\t猫\n"), true, u"1\t猫\n"},
      {"zero unit ends text", Utf16LeWithBom(std::u16string(u"ab\0cd\n", 6)), true, u"ab"},
      {"odd length: last byte is a unit with zero high byte", Utf16LeWithBom(u"ab") + "C", true, u"abC"},
      {"odd length with BOM and one byte", "\xFF\xFE" "\x41", true, u"A"},
  };
  for (const Case& c : cases) {
    Text t = u"unchanged";
    EXPECT_EQ(DecodePlainWordBytes(c.bytes, t), c.assigned) << c.what;
    EXPECT_EQ(t, c.assigned ? c.text : Text(u"unchanged")) << c.what;
  }
}

TEST(ScrambledDecoder, RoundTripOfScrambleWordBytes) {
  for (Text text : {Text(u""), Text(u"1\tword\n"), Text(u"1\t猫\tねこ\tcat\t7\n2\t犬\n"), Text(5000, u'x')}) {
    const std::string plain = Utf16LeWithBom(text);
    const std::string scrambled = ScrambleWordBytes(plain);
    ASSERT_EQ(scrambled.size(), plain.size() + 8);
    EXPECT_NE(scrambled.substr(0, plain.size()), plain);
    Text out;
    bool refused = true;
    EXPECT_TRUE(DecodeScrambledWordBytes(scrambled, out, &refused));
    EXPECT_FALSE(refused);
    EXPECT_EQ(out, text);
  }
}

// Golden files made by an implementation of the format's rule written apart
// from ours (tests/words/fixtures/make_scrambled.py), with an even and an odd
// body.
TEST(ScrambledDecoder, MatchesTheGoldenFilesByteForByte) {
  const std::string fixtures = std::string(VELMARIND_SOURCE_DIR) + "/tests/words/fixtures/";
  const Text expected = u"1\t猫\tねこ\tcat\n2\tHaus\thaʊs\t\t7\n";
  for (const char* body : {"even", "odd"}) {
    SCOPED_TRACE(body);
    const std::string plain = testing::ReadBytes(fixtures + "plain_" + body + ".bin");
    const std::string golden = testing::ReadBytes(fixtures + "golden_" + body + ".dat");
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(ScrambleWordBytes(plain), golden);
    EXPECT_EQ(UnscrambleWordBytes(golden), std::optional<std::string>(plain));
    Text out;
    bool refused = true;
    ASSERT_TRUE(DecodeScrambledWordBytes(golden, out, &refused));
    EXPECT_FALSE(refused);
    // The odd last byte shares its unit with the trailer: never text.
    EXPECT_EQ(out, expected);
  }
  EXPECT_EQ(UnscrambleWordBytes("short"), std::nullopt);
  EXPECT_EQ(UnscrambleWordBytes(testing::Utf16LeWithBom(u"no trailer here")), std::nullopt);
}

TEST(ScrambledDecoder, RefusedAndEmptyCases) {
  const std::string good = ScrambleWordBytes(Utf16LeWithBom(u"1\tword\n"));
  const std::string body = good.substr(0, good.size() - 8);
  struct Case {
    const char* what;
    std::string bytes;
    bool refused;
  } cases[] = {
      {"empty file", "", true},
      {"shorter than the trailer", good.substr(good.size() - 7), true},
      {"plain file", Utf16LeWithBom(u"1\tword\n"), true},
      {"fourth trailer unit not zero", body + Trailer(u'V', u'M', u'D', u'X'), true},
      {"marker case differs", body + Trailer(u'v', u'M', u'D', 0), true},
      {"trailer only: no body, no BOM", Trailer(u'V', u'M', u'D', 0), false},
      // Bytes added before the trailer change the mask: the BOM no longer decodes.
      {"body for another length", body + std::string(2, '\0') + Trailer(u'V', u'M', u'D', 0), false},
  };
  for (const Case& c : cases) {
    Text t = u"unchanged";
    bool refused = !c.refused;
    EXPECT_FALSE(DecodeScrambledWordBytes(c.bytes, t, &refused)) << c.what;
    EXPECT_EQ(refused, c.refused) << c.what;
    EXPECT_EQ(t, u"unchanged") << c.what;
  }
}

TEST(ScrambledDecoder, ZeroUnitEndsTextAndTrailerIsNeverText) {
  Text out;
  const std::string withNul = ScrambleWordBytes(Utf16LeWithBom(std::u16string(u"1\ta\n\0" u"2\tb\n", 9)));
  ASSERT_TRUE(DecodeScrambledWordBytes(withNul, out, nullptr));
  EXPECT_EQ(out, u"1\ta\n");
  // No line feed at the end: the text still stops before the trailer.
  ASSERT_TRUE(DecodeScrambledWordBytes(ScrambleWordBytes(Utf16LeWithBom(u"1\tab")), out, nullptr));
  EXPECT_EQ(out, u"1\tab");
}

TEST(ScrambledDecoder, BodyScrambledForLengthsAMultipleOf65536ApartStillDecodes) {
  // Re-scrambling a body with the mask of B + 65536 gives the same mask: a
  // file with 65536 more bytes of the same pattern passes.
  const Text text(40000, u'z');
  std::string s = ScrambleWordBytes(Utf16LeWithBom(text));
  const std::string bigger = ScrambleWordBytes(Utf16LeWithBom(text + Text(32768, u'z')));
  Text a, b;
  ASSERT_TRUE(DecodeScrambledWordBytes(s, a, nullptr));
  ASSERT_TRUE(DecodeScrambledWordBytes(bigger, b, nullptr));
  EXPECT_EQ(scramble::BodyMask(s.size() - 8), scramble::BodyMask(bigger.size() - 8));
  // Drop 32768 units from the bigger body (same mask, 65536 bytes fewer): still valid.
  std::string cut = bigger.substr(0, s.size() - 8) + bigger.substr(bigger.size() - 8);
  Text c;
  ASSERT_TRUE(DecodeScrambledWordBytes(cut, c, nullptr));
  EXPECT_EQ(c, text);
}

class WordFileReaders : public ::testing::Test {
 protected:
  // A path under the test's folder.
  std::filesystem::path At(const std::filesystem::path& relative) const { return dir.path() / relative; }

  WordData m_words;
  TempDir dir;
  FakeMessageBox boxes;
};

TEST_F(WordFileReaders, ReadWordFileChoosesByName) {
  const Text text = u"1\t猫\tねこ\tcat\n";
  const std::string plain = Utf16LeWithBom(text);
  const std::string scrambled = ScrambleWordBytes(plain);
  struct Case {
    const char* name;
    const std::string* bytes;
  } cases[] = {{"dat/words.dat", &scrambled}, {"dat/words.DAT", &scrambled}, {"dat/words.Dat", &scrambled},
               {"dat/words.txt", &plain},     {"dat/wordsdat", &plain},       {"dat/words", &plain}};
  for (const Case& c : cases) {
    WriteBytes(At(c.name), *c.bytes);
    Text out;
    ReadWordFile(At(c.name), out);
    EXPECT_EQ(out, text) << c.name;
  }
  // The wrong reader for the content: scrambled bytes under a plain name
  // give nothing; plain bytes under a .dat name are refused. The reader
  // reports and shows nothing itself.
  WriteBytes(At("dat/swapped.txt"), scrambled);
  WriteBytes(At("dat/swapped.dat"), plain);
  Text out;
  EXPECT_EQ(ReadWordFile(At("dat/swapped.txt"), out), WordFileRead::kNotText);  // no byte-order mark
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(ReadWordFile(At("dat/swapped.dat"), out), WordFileRead::kRefused);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(WordFileReaders, SpecialFilesInPlaceOfWordAndProgressFilesNeverBlock) {
  // file kind in place of the file -> what the level gets: no text, no flags,
  // no message, and above all no wait.
  std::filesystem::create_directories(At("dat"));
  ASSERT_EQ(::mkfifo(At("dat/fifo.txt").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo(At("dat/fifo.dat").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo(At("dat/WordK1.dat").c_str(), 0644), 0);
  std::filesystem::create_symlink("/dev/zero", At("dat/zero.txt"));
  std::filesystem::create_symlink("fifo.dat", At("dat/link.dat"));
  ::alarm(60);  // a blocking open ends the test binary instead of hanging it
  for (const char* name : {"dat/fifo.txt", "dat/fifo.dat", "dat/zero.txt", "dat/link.dat"}) {
    Text out;
    ReadWordFile(At(name), out);
    EXPECT_TRUE(out.empty()) << name;
  }
  LoadProgressFile(m_words, At("dat/WordK1.dat"), 0);
  ::alarm(0);
  EXPECT_FALSE(m_words.g_pFlags[0].has_value());
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(WordFileReaders, ABadTrailerIsReportedAndTheTextKept) {
  for (std::string bytes : {std::string(), std::string("1234567"), Utf16LeWithBom(u"1\tx\n")}) {
    WriteBytes(At("dat/bad.dat"), bytes);
    Text out = u"keep";
    EXPECT_EQ(ReadScrambledWordFile(out, At("dat/bad.dat")), WordFileRead::kRefused) << bytes.size();
    EXPECT_EQ(out, u"keep") << bytes.size();
    EXPECT_EQ(LoadWordList(m_words, At("dat/bad.dat")), WordFileRead::kRefused) << bytes.size();
    EXPECT_TRUE(m_words.g_listWords.empty());
  }
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(WordFileReaders, MissingFilesAndFoldersGiveNothingAndNoMessage) {
  std::filesystem::create_directories(At("dat/folder.dat"));
  Text out;
  EXPECT_EQ(ReadScrambledWordFile(out, At("dat/missing.dat")), WordFileRead::kCannotOpen);
  EXPECT_EQ(ReadScrambledWordFile(out, At("dat/folder.dat")), WordFileRead::kCannotOpen);
  EXPECT_FALSE(ReadPlainWordFile(At("dat/missing.txt"), out));
  EXPECT_FALSE(ReadPlainWordFile(At("dat/"), out));
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(WordFileReaders, PlainReaderReportsOpenedEvenWithoutBom) {
  WriteBytes(At("dat/nobom.txt"), Units({u'1', u'\n'}));
  Text out;
  EXPECT_TRUE(ReadPlainWordFile(At("dat/nobom.txt"), out));
  EXPECT_TRUE(out.empty());
  WriteBytes(At("dat/bom.txt"), "\xFF\xFE");
  EXPECT_TRUE(ReadPlainWordFile(At("dat/bom.txt"), out));
  EXPECT_TRUE(out.empty());
}

TEST_F(WordFileReaders, BodyThatDoesNotDecodeToBomGivesEmptyTextWithoutMessage) {
  std::string s = ScrambleWordBytes(Utf16LeWithBom(u"1\tx\n"));
  s.insert(0, "\x00\x00", 2);  // a unit added before the body: another length
  WriteBytes(At("dat/shifted.dat"), s);
  Text out;
  ReadScrambledWordFile(out, At("dat/shifted.dat"));
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(boxes.shown.empty());
}

// Byte images of every kind the reader meets, as files: the reader that
// reads in steps must give what the decoders give for the same bytes.
TEST_F(WordFileReaders, ReadingInStepsGivesWhatTheDecodersGive) {
  // A long text crossing many read steps (and the size from which buffers
  // are mapped), with a zero unit near a step boundary in one variant.
  Text big;
  for (int i = 0; big.size() < 700'000; ++i) big += FromUtf8(std::to_string(i) + "\t単語\tたんご\tnote " + std::to_string(i) + "\r\n");
  Text bigWithZero = big;
  bigWithZero[131'072 + 3] = 0;  // just past the first step of 256 KiB
  struct Case {
    const char* what;
    std::string plain;  // the plain image; its scrambled form is read too
  } cases[] = {
      {"empty", ""},
      {"one byte", "\xFF"},
      {"BOM only", "\xFF\xFE"},
      {"odd length", Utf16LeWithBom(u"1\tab\n") + "x"},
      {"no BOM", Units({u'1', u'\t', u'a', u'\n'})},
      {"zero unit inside", Utf16LeWithBom(Text(u"1\ta\n2\0b\n", 8))},
      {"long", Utf16LeWithBom(big)},
      {"long, odd", Utf16LeWithBom(big) + "y"},
      {"long with a zero unit", Utf16LeWithBom(bigWithZero)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool scrambled : {false, true}) {
      const std::string bytes = scrambled ? ScrambleWordBytes(c.plain) : c.plain;
      const char* name = scrambled ? "dat/case.dat" : "dat/case.txt";
      WriteBytes(At(name), bytes);
      Text expected;
      bool refused = false;
      const bool ok = scrambled ? DecodeScrambledWordBytes(bytes, expected, &refused)
                                : DecodePlainWordBytes(bytes, expected);
      Text viaText = u"unchanged";
      ReadWordFile(At(name), viaText);
      EXPECT_EQ(viaText, ok ? expected : Text(u"unchanged")) << scrambled;
      WordText text;
      ASSERT_EQ(ReadWordText(At(name), text) == WordFileRead::kOk, ok) << scrambled;
      if (ok) {
        EXPECT_TRUE(text.view() == expected) << scrambled;
        EXPECT_EQ(text.lines(), static_cast<size_t>(std::count(expected.begin(), expected.end(), u'\n')));
      }
    }
  }
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(WordFileReaders, FifoInPlaceOfAWordFileIsNotWaitedFor) {
  std::filesystem::create_directories(At("dat"));
  for (const char* name : {"dat/pipe.txt", "dat/pipe.dat"}) {
    ASSERT_EQ(::mkfifo(At(name).c_str(), 0600), 0) << name;
    WordText text;
    EXPECT_NE(ReadWordText(At(name), text), WordFileRead::kOk) << name;  // returns at once: nobody writes to the FIFO
    Text out;
    ReadWordFile(At(name), out);
    EXPECT_TRUE(out.empty());
  }
  EXPECT_TRUE(boxes.shown.empty());
}

// The marks taken while reading let any line feed be found without reading
// the text from its start: every line feed found, over lines empty, short,
// longer than the marks' spacing and longer than a read step, and a text
// cut short by a zero unit.
TEST_F(WordFileReaders, MarksFindEveryLineFeed) {
  std::filesystem::create_directories(At("dat"));
  Text text;
  for (size_t i = 0; i < 3000; ++i) {
    text.append(i % 7 == 0 ? 0 : i % 50, u'x');
    if (i % 700 == 1) text.append(300'000, u'y');
    if (i % 900 == 2) text.append(1500, u'\n');  // a run of empty lines
    text += i % 3 == 0 ? u"\r\n" : u"\n";
  }
  text += u"a tail without line feed";
  Text cutShort = text;
  cutShort[cutShort.size() / 2] = 0;
  for (const Text* t : {&text, &cutShort}) {
    const Text expected = t->substr(0, std::min(t->size(), t->find(char16_t(0))));
    std::vector<size_t> lineFeeds;  // as units of the decoded buffer (the text starts at unit 1)
    for (size_t i = 0; i < expected.size(); ++i) {
      if (expected[i] == u'\n') lineFeeds.push_back(i + 1);
    }
    const std::string plain = Utf16LeWithBom(*t);
    for (const char* name : {"dat/marks.txt", "dat/marks.dat"}) {
      SCOPED_TRACE(name);
      WriteBytes(At(name), std::string(name).ends_with(".dat") ? ScrambleWordBytes(plain) : plain);
      WordText read;
      ASSERT_EQ(ReadWordText(At(name), read), WordFileRead::kOk);
      WordText copied = WordText::Copy(expected);
      for (const WordText* w : {&read, &copied}) {
        ASSERT_TRUE(w->view() == expected);
        ASSERT_EQ(w->lines(), lineFeeds.size());
        const size_t end = w->size() + 1;
        ASSERT_GT(w->marks().size(), expected.size() / 8192);
        size_t unit = 0;
        for (const LineMark& m : w->marks()) {
          ASSERT_GT(m.unit, unit);
          ASSERT_LE(m.unit, end);
          unit = m.unit;
          ASSERT_EQ(m.lines, static_cast<size_t>(std::lower_bound(lineFeeds.begin(), lineFeeds.end(), m.unit) -
                                                 lineFeeds.begin()));
        }
        for (size_t k = 0; k < lineFeeds.size(); ++k) {
          ASSERT_EQ(FindLineFeed(w->units(), end, w->marks(), k), lineFeeds[k]) << k;
          const size_t next = k + 1 < lineFeeds.size() ? lineFeeds[k + 1] : end;
          ASSERT_EQ(NextLineFeed(w->units(), lineFeeds[k] + 1, end), next) << k;
        }
      }
    }
  }
}

TEST(LineFeedCount, LongRunsOfLineFeedsAreCountedWhole) {
  // Every unit a line feed for longer than one round of per-lane counting.
  for (size_t n : {size_t{131'072}, size_t{262'143}, size_t{262'144}, size_t{300'000}, size_t{600'001}}) {
    EXPECT_EQ(CountLineFeeds(Text(n, u'\n')), n) << n;
  }
}

TEST(LineFeedCount, EveryLengthAroundTheVectorSteps) {
  for (size_t n = 0; n < 100; ++n) {
    Text t(n, u'a');
    for (size_t i = 0; i < n; i += 3) t[i] = u'\n';
    EXPECT_EQ(CountLineFeeds(t), static_cast<size_t>(std::count(t.begin(), t.end(), u'\n'))) << n;
  }
}

}  // namespace
}  // namespace velmarind

namespace velmarind {
namespace {

// Appends to the file it is given each time a read has decoded part of it,
// for the first `times` reads, as another program writing to it at once.
class GrowingWhileRead : public WordTextSink {
 public:
  GrowingWhileRead(std::filesystem::path file, int times) : m_file(std::move(file)), m_times(times) {}
  void Decoded(char16_t*, size_t, size_t, size_t) override {
    if (m_reads >= m_times || m_grewThisRead) return;
    m_grewThisRead = true;
    std::ofstream(m_file, std::ios::binary | std::ios::app) << std::string(4096, 'a');
  }
  void Discard() override {
    if (m_grewThisRead) ++m_reads;
    m_grewThisRead = false;
  }
  int reads() const { return m_reads; }

 private:
  std::filesystem::path m_file;
  int m_times;
  int m_reads = 0;
  bool m_grewThisRead = false;
};

TEST(BoundedWordFileReads, AFileThatKeepsChangingIsTakenForABadFile) {
  TempDir dir;
  const std::filesystem::path file = dir.path() / "grows.txt";
  Text lines;
  for (int i = 0; i < 20000; ++i) lines += u"1\tword\treading\tmeaning\n";
  for (const int times : {1, 2, 1000}) {
    SCOPED_TRACE(times);
    WriteBytes(file, Utf16LeWithBom(lines));
    GrowingWhileRead sink(file, times);
    WordText text;
    const WordFileRead read = ReadWordText(file, text, &sink);
    if (times < 3) {
      // Changed while read, then still: read again, as it is now.
      ASSERT_EQ(read, WordFileRead::kOk);
      EXPECT_EQ(text.size(), lines.size() + 2048 * static_cast<size_t>(times));
    } else {
      // Read a few times, never more, then refused as a file that is not
      // a word file.
      EXPECT_EQ(read, WordFileRead::kNotText);
      EXPECT_LE(sink.reads(), 3);
    }
  }
}

TEST(BoundedWordFileReads, NoFileIsReadBeyondTheBoundOfEveryRead) {
  TempDir dir;
  for (const char* name : {"huge.txt", "huge.dat"}) {
    const std::filesystem::path file = dir.path() / name;
    WriteBytes(file, Utf16LeWithBom(u"1\tword\n"));
    std::filesystem::resize_file(file, kMaxFileBytes + 2);  // sparse
    testing::FileReads opened(file);
    testing::FileReads bytesRead(file, testing::FileReads::kByteReads);
    ASSERT_TRUE(opened.Watching() && bytesRead.Watching());
    WordText text;
    EXPECT_EQ(ReadWordText(file, text), WordFileRead::kNotText) << name;
    EXPECT_FALSE(ReadWholeFile(file).has_value()) << name;
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(opened.Count(), 1) << name;     // opened once,
    EXPECT_EQ(bytesRead.Count(), 0) << name;  // nothing read
    // A head is read within it.
    uint64_t size = 0;
    const std::optional<std::string> head = ReadFileHead(file, 16, &size);
    ASSERT_TRUE(head.has_value());
    EXPECT_EQ(head->size(), 16u);
    EXPECT_EQ(size, kMaxFileBytes + 2);
    EXPECT_GT(bytesRead.Count(), 0) << name;  // this time its bytes were read
  }
  // At the bound it is read.
  const std::filesystem::path small = dir.path() / "small.ini";
  WriteBytes(small, "12345");
  EXPECT_EQ(ReadWholeFile(small, 5), "12345");
  EXPECT_FALSE(ReadWholeFile(small, 4).has_value());
}

}  // namespace
}  // namespace velmarind
