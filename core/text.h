// Text helpers shared by every subsystem. All program text is UTF-16
// (std::u16string); UTF-8 appears only at the edges (Qt, files, tools).
#pragma once

#include <cstdint>
#include <initializer_list>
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

// Decimal value like the C library's atoi on wide text: leading white
// space, an optional sign, digits up to the first non-digit; 0 without
// digits. Saturates instead of overflowing.
int32_t ParseDecimalInt(TextView s);

// Replaces each "%d" (and "%u", "%1", "%2" are left alone) in order with the
// given numbers. "%%" gives "%".
Text FormatInts(TextView fmt, std::initializer_list<long long> values);

// The first `limit` code units of s at most, one fewer when the cut would
// fall between the two halves of a surrogate pair: every fixed-size text
// field of the program is cut through here, so none shows half a character.
TextView CutUnits(TextView s, size_t limit);
void CutTo(Text& s, size_t limit);

std::string ToUtf8(TextView s);
Text FromUtf8(std::string_view s);

}  // namespace velmarind
