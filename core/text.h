// Text helpers shared by every subsystem. All program text is UTF-16
// (std::u16string); other encodings appear only at the edges (files, tools,
// Qt) and go through the codec in core/codec.h.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace velmarind {

using Text = std::u16string;
using TextView = std::u16string_view;

// The wide-character white-space test: space, TAB, LF, VT, FF, CR, the
// ideographic space U+3000 and the other Unicode spaces.
bool IsWideSpace(char16_t c);

// Removes leading and trailing white space (IsWideSpace).
TextView TrimView(TextView s);
Text Trim(TextView s);

// What the integer reader does with a value beyond 32 bits, and whether it
// reads hexadecimal numbers.
enum class IntOverflow {
  kSaturate,  // the value is clamped to int32's range
  kWrap,      // the value is reduced modulo 2^32, to [0, 2^32)
};
struct IntPolicy {
  IntOverflow overflow = IntOverflow::kSaturate;
  bool hexPrefix = false;  // "0x" or "0X" after the sign starts hexadecimal digits
};

// The program's one integer reader: leading white space (IsWideSpace), an
// optional sign, digits up to the first other character (ASCII digits only),
// the value read as the policy says. Nothing when no digit follows the sign.
std::optional<int64_t> ParseInteger(TextView s, IntPolicy policy);

// Decimal value like the C library's atoi on wide text: leading white
// space, an optional sign, digits up to the first non-digit; 0 without
// digits. Saturates instead of overflowing.
int32_t ParseDecimalInt(TextView s);

// Replaces each "%d" or "%u", in order, with the next of the given numbers
// (once the numbers run out, the rest stay as written); "%%" gives "%", and
// any other "%" sequence ("%1", "%s") stays as written.
Text FormatInts(TextView fmt, std::initializer_list<long long> values);

// The first `limit` code units of s at most, one fewer when the cut would
// fall between the two halves of a surrogate pair: every fixed-size text
// field of the program is cut through here, so none shows half a character.
TextView CutUnits(TextView s, size_t limit);
void CutTo(Text& s, size_t limit);

}  // namespace velmarind
