// The program's three integer readings, one reader with a policy each: the
// word files' numbers (atoi, saturating), the settings file's integers
// (decimal or hexadecimal, wrapping) and the dialog's number edits (like
// "%u", wrapping, nothing without a digit).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "app/data_exchange.h"
#include "app/profile.h"
#include "core/codec.h"
#include "core/text.h"

namespace velmarind {
namespace {

TEST(IntegerReading, EachPolicyOnTheSameText) {
  struct Case {
    const char16_t* text;
    int32_t decimal;                // ParseDecimalInt
    int32_t profile;                // ParseProfileInt
    std::optional<uint32_t> edit;   // ReadUnsignedLikeScanf
  } cases[] = {
      // plain numbers, signs, white space (the ideographic space too)
      {u"42", 42, 42, 42u},
      {u"5", 5, 5, 5u},
      {u"0012", 12, 12, 12u},
      {u"1000000", 1000000, 1000000, 1000000u},
      {u"+5", 5, 5, 5u},
      {u"-3", -3, -3, 4294967293u},
      {u"-7", -7, -7, 4294967289u},
      {u"-1", -1, -1, 4294967295u},
      {u"-0", 0, 0, 0u},
      {u"\t 42 ", 42, 42, 42u},
      {u"\t\n 30", 30, 30, 30u},
      {u"\u3000" u"8", 8, 8, 8u},
      {u"  \u3000 7x", 7, 7, 7u},
      // digits up to the first other character
      {u"12abc", 12, 12, 12u},
      {u"3.9", 3, 3, 3u},
      {u"1 2", 1, 1, 1u},
      {u"010", 10, 10, 10u},  // no octal
      // no digit at all
      {u"", 0, 0, std::nullopt},
      {u"   ", 0, 0, std::nullopt},
      {u"abc", 0, 0, std::nullopt},
      {u"a1", 0, 0, std::nullopt},
      {u"-", 0, 0, std::nullopt},
      {u"+", 0, 0, std::nullopt},
      {u"--5", 0, 0, std::nullopt},
      {u"+-3", 0, 0, std::nullopt},
      {u"- 3", 0, 0, std::nullopt},
      {u"０１２", 0, 0, std::nullopt},  // fullwidth digits are no digits
      // hexadecimal: the settings file alone; elsewhere the 0 of "0x" is the number
      {u"0x1F", 0, 31, 0u},
      {u"0XfF", 0, 255, 0u},
      {u"-0x10", 0, -16, 0u},
      {u"0x", 0, 0, 0u},
      {u"0xg", 0, 0, 0u},
      {u"0xFFFFFFFF", 0, -1, 0u},
      {u"0x100000000", 0, 0, 0u},
      // beyond 32 bits: saturated, or wrapped modulo 2^32
      {u"2147483647", INT32_MAX, INT32_MAX, 2147483647u},
      {u"2147483648", INT32_MAX, INT32_MIN, 2147483648u},
      {u"-2147483648", INT32_MIN, INT32_MIN, 2147483648u},
      {u"-2147483649", INT32_MIN, INT32_MAX, 2147483647u},
      {u"4294967295", INT32_MAX, -1, 4294967295u},
      {u"4294967296", INT32_MAX, 0, 0u},
      {u"4294967301", INT32_MAX, 5, 5u},
      {u"99999999999", INT32_MAX, 1215752191, 1215752191u},
      {u"-99999999999", INT32_MIN, -1215752191, 3079215105u},
      {u"99999999999999999999", INT32_MAX, 1661992959, 1661992959u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << '"' << ToUtf8(c.text) << '"');
    EXPECT_EQ(ParseDecimalInt(c.text), c.decimal);
    EXPECT_EQ(ParseProfileInt(c.text), c.profile);
    EXPECT_EQ(ReadUnsignedLikeScanf(c.text), c.edit);
  }
}

}  // namespace
}  // namespace velmarind
