// The program's one text codec: UTF-8 and UTF-16 (program text, Text) and
// UTF-16 file images. Everything that turns bytes into text, or text into
// bytes, in these encodings goes through here; the windows convert to and
// from QString through platform/qt/qt_text.h.
//
// Decoding is strict. A well-formed UTF-8 sequence is the shortest form of
// a scalar value (U+0000..U+D7FF, U+E000..U+10FFFF). Anything else is
// malformed, and each maximal part of it that could start a well-formed
// sequence (or a single byte that cannot) becomes one U+FFFD, the rule
// Unicode recommends and Qt follows: "C0 80" gives two U+FFFD, "E6 97 41"
// gives U+FFFD then "A", and "F4 90 80 80" (beyond U+10FFFF) gives four.
// Encoding writes a lone surrogate of the text as U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/text.h"

namespace velmarind {

// One step of the UTF-8 decoder at bytes[at]: the scalar value and the
// bytes it took, or (well-formed false) U+FFFD and the length of the
// malformed part. at must lie inside bytes.
struct Utf8Step {
  char32_t value;
  size_t length;
  bool wellFormed;
};
Utf8Step DecodeUtf8Step(std::string_view bytes, size_t at);

// True when every byte belongs to a well-formed sequence.
bool IsValidUtf8(std::string_view bytes);
Text FromUtf8(std::string_view bytes);
std::string ToUtf8(TextView text);

// Appends a scalar value as one or two UTF-16 units.
void AppendUtf16(Text& out, char32_t value);

// UTF-16 file images: the code units in little- or big-endian byte order,
// with the byte-order mark first when asked. Units are copied as they are
// (a lone surrogate stays what it was: the image is the text).
enum class ByteOrder { kLittleEndian, kBigEndian };
std::string ToUtf16Bytes(TextView text, ByteOrder order, bool withByteOrderMark);

}  // namespace velmarind
