// The conversion through iconv that the import of own lists reads with:
// text longer than the first guess of its size, stray parts each one
// U+FFFD at the right place, and the encodings told apart.
#include <gtest/gtest.h>

#include <string>

#include "core/codec.h"
#include "core/encoding.h"

namespace velmarind {
namespace {

// A stray part does not fail the conversion: the call still returns true and reports the damage
// through the two counters.
TEST(EncodingTest, ConvertsTextThatOutgrowsTheFirstGuessAndMarksEachStrayPart) {
  Text cats;
  for (int i = 0; i < 20000; ++i) cats += u"猫";  // UTF-16: 2 bytes each, UTF-8: 3
  std::string gbk;
  for (int i = 0; i < 20000; ++i) gbk += "\xC3\xA8";  // 猫 in GBK
  struct Case {
    const char* name;
    std::string bytes;
    const char* from;
    // Bytes in one code unit of the source: 2 for UTF-16, 1 for GB18030. The lone surrogate D8 00
    // thus counts as one stray part, not two.
    size_t unit;
    std::string utf8;
    size_t replaced;
    // Byte offset in the source of the first stray part, or the source's length if there is none:
    // 20000 characters of 2 bytes give 40000.
    size_t firstBad;
  } cases[] = {
      {"CJK UTF-16LE grows by half", ToUtf16Bytes(cats, ByteOrder::kLittleEndian, false), "UTF-16LE", 2, ToUtf8(cats), 0,
       40000},
      {"GBK grows by half", gbk, "GB18030", 1, ToUtf8(cats), 0, 40000},
      {"a stray GBK byte", "a\xFF\xC3\xA8" "b", "GB18030", 1, "a\uFFFD猫b", 1, 1},
      {"a GBK character cut at the end", "a\xC3", "GB18030", 1, "a\uFFFD", 1, 1},
      {"a lone surrogate in UTF-16BE", std::string("\0a\xD8\x00\0b", 6), "UTF-16BE", 2, "a\uFFFDb", 1, 2},
      {"an odd last byte of UTF-16", std::string("a\0b", 3), "UTF-16LE", 2, "a\uFFFD", 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    // No row expects 99, so a counter left unset fails the test.
    size_t replaced = 99, firstBad = 99;
    ASSERT_TRUE(ConvertToUtf8(c.bytes, c.from, c.unit, out, &replaced, &firstBad));
    EXPECT_EQ(out, c.utf8);
    EXPECT_EQ(replaced, c.replaced);
    EXPECT_EQ(firstBad, c.firstBad);
  }
  std::string out;
  EXPECT_FALSE(ConvertToUtf8("x", "NO-SUCH-ENCODING", 1, out, nullptr, nullptr));
}

TEST(EncodingTest, TellsTheEncodingByItsMarkItsZeroBytesOrItsBytes) {
  struct Case {
    // Without a mark, zeros at odd offsets mean little endian, at even offsets big endian.
    std::string bytes;
    // B5 cannot start a UTF-8 sequence, so that row is GB18030; a single stray E9 among valid
    // sequences still leaves UTF-8.
    TextEncoding encoding;
    // Length of the mark in bytes, 0 without one.
    size_t bom;
  } cases[] = {
      {"\xFF\xFE" "a\0", TextEncoding::kUtf16Le, 2},
      {"\xFE\xFF\0a", TextEncoding::kUtf16Be, 2},
      {"\xEF\xBB\xBF" "a", TextEncoding::kUtf8Bom, 3},
      {std::string("a\0b\0\t\0c\0", 8), TextEncoding::kUtf16Le, 0},
      {std::string("\0a\0b\0\t\0c", 8), TextEncoding::kUtf16Be, 0},
      {"\xB5\xA5\xB4\xCA\t\xCA\xCD\xD2\xE5\n", TextEncoding::kGb18030, 0},
      {"caf\xC3\xA9 and one stray \xE9 byte, caf\xC3\xA9", TextEncoding::kUtf8, 0},
      {"plain", TextEncoding::kUtf8, 0},
  };
  for (const Case& c : cases) {
    size_t bom = 99;
    EXPECT_EQ(DetectTextEncoding(c.bytes, &bom), c.encoding) << c.bytes;
    EXPECT_EQ(bom, c.bom) << c.bytes;
  }
}

}  // namespace
}  // namespace velmarind
