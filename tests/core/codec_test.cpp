// The text codec: what each malformed UTF-8 sequence becomes, round trips
// over random text and random bytes, and UTF-16 file images.
#include "core/codec.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>

namespace velmarind {
namespace {

struct DecodeCase {
  const char* name;
  std::string bytes;
  Text text;
  bool valid;
};
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class Utf8Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8Decode, GivesTheTextAndTellsValidity) {
  const DecodeCase& c = GetParam();
  EXPECT_EQ(FromUtf8(c.bytes), c.text);
  EXPECT_EQ(IsValidUtf8(c.bytes), c.valid);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8Decode,
    ::testing::Values(
        DecodeCase{"Empty", "", u"", true},
        DecodeCase{"Ascii", "abc", u"abc", true},
        DecodeCase{"Nul", std::string("a\0b", 3), Text(u"a\0b", 3), true},
        DecodeCase{"TwoBytes", "\xC3\xA9", u"\u00E9", true},
        DecodeCase{"ThreeBytes", "\xE7\x8C\xAB", u"\u732B", true},
        DecodeCase{"FourBytesBecomeAPair", "\xF0\x9F\x98\x80", u"\U0001F600", true},
        DecodeCase{"LargestScalar", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", true},
        DecodeCase{"LastBeforeSurrogates", "\xED\x9F\xBF", u"\uD7FF", true},
        DecodeCase{"FirstAfterSurrogates", "\xEE\x80\x80", u"\uE000", true},
        // Overlong forms: no part of them can start a well-formed sequence.
        DecodeCase{"OverlongNulTwoBytes", "\xC0\x80", u"\uFFFD\uFFFD", false},
        DecodeCase{"OverlongSlashThreeBytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD", false},
        DecodeCase{"OverlongFourBytes", "\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
        // Encoded surrogates and values past U+10FFFF never become surrogates.
        DecodeCase{"EncodedHighSurrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},
        DecodeCase{"EncodedLowSurrogate", "\xED\xBF\xBF", u"\uFFFD\uFFFD\uFFFD", false},
        DecodeCase{"BeyondTheLastScalar", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
        DecodeCase{"LeadF5", "\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
        // A sequence cut short is one U+FFFD, whatever follows.
        DecodeCase{"CutShortBeforeAscii", "\xE6\x97" "A", u"\uFFFDA", false},
        DecodeCase{"CutShortAtTheEnd", "x\xF0\x9F\x98", u"x\uFFFD", false},
        DecodeCase{"CutShortBeforeALead", "\xE6\xE7\x8C\xAB", u"\uFFFD\u732B", false},
        DecodeCase{"LoneContinuation", "a\x80" "b", u"a\uFFFDb", false},
        DecodeCase{"ByteFF", "\xFF", u"\uFFFD", false}),
    [](const ::testing::TestParamInfo<DecodeCase>& row) { return std::string(row.param.name); });

TEST(Utf8Encode, PairsJoinAndLoneSurrogatesBecomeReplacements) {
  EXPECT_EQ(ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(ToUtf8(u"a\xD800" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(ToUtf8(Text(1, u'\xDC00')), "\xEF\xBF\xBD");
  EXPECT_EQ(ToUtf8(Text(u"\xDBFF\xD800", 2)), "\xEF\xBF\xBD\xEF\xBF\xBD");  // two highs are no pair
}

// Random text of scalar values of every length survives the round trip.
TEST(Utf8RoundTrip, EveryScalarValueComesBack) {
  std::mt19937 rng(20251215);
  std::uniform_int_distribution<uint32_t> plane(0, 3), any(0, 0x10FFFF);
  for (int run = 0; run < 2000; ++run) {
    Text text;
    for (int i = 0; i < 12; ++i) {
      char32_t v = 0;
      switch (plane(rng)) {
        case 0: v = any(rng) % 0x80; break;
        case 1: v = 0x80 + any(rng) % 0x780; break;
        case 2: v = 0x800 + any(rng) % 0xF800; break;
        default: v = 0x10000 + any(rng) % 0x100000; break;
      }
      if (v >= 0xD800 && v <= 0xDFFF) v = 0xFFFD;
      AppendUtf16(text, v);
    }
    const std::string bytes = ToUtf8(text);
    ASSERT_TRUE(IsValidUtf8(bytes));
    ASSERT_EQ(FromUtf8(bytes), text);
  }
}

// Random bytes: decoding gives well-formed text, whose encoding decodes to
// the same text again; the bytes come back unchanged exactly when valid.
TEST(Utf8RoundTrip, RandomBytesSettleAfterOneDecode) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte(0, 255), len(0, 16);
  for (int run = 0; run < 5000; ++run) {
    std::string bytes;
    for (int n = len(rng); n > 0; --n) {
      // Bias towards the bytes around the edges of the rules.
      const int b = byte(rng);
      static const unsigned char kEdges[] = {0x7F, 0x80, 0xBF, 0xC0, 0xC2, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5};
      bytes += static_cast<char>(b < 200 ? b : kEdges[static_cast<size_t>(b) % sizeof kEdges]);
    }
    const Text text = FromUtf8(bytes);
    const std::string again = ToUtf8(text);
    ASSERT_TRUE(IsValidUtf8(again));
    ASSERT_EQ(FromUtf8(again), text);
    ASSERT_EQ(again == bytes, IsValidUtf8(bytes));
  }
}

TEST(Utf16Bytes, ByteOrderAndMark) {
  const Text text = u"A\u732B\U0001F600";
  EXPECT_EQ(ToUtf16Bytes(text, ByteOrder::kLittleEndian, true),
            std::string("\xFF\xFE" "A\0\x2B\x73\x3D\xD8\x00\xDE", 10));
  EXPECT_EQ(ToUtf16Bytes(text, ByteOrder::kBigEndian, false), std::string("\0A\x73\x2B\xD8\x3D\xDE\x00", 8));
  EXPECT_EQ(ToUtf16Bytes(Text(1, u'\xD800'), ByteOrder::kLittleEndian, false), std::string("\x00\xD8", 2));
  EXPECT_EQ(ToUtf16Bytes(u"", ByteOrder::kBigEndian, true), "\xFE\xFF");
}

}  // namespace
}  // namespace velmarind
