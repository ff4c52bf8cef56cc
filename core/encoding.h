// Text encodings other than the codec's own: telling which one a file was
// written in (a byte-order mark, UTF-16 told by its zero bytes, GB18030 told
// from UTF-8 with a stray byte), and converting through glibc's iconv. The
// settings file and the word-list import both read files this way.
#pragma once

#include <iconv.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmarind {

enum class TextEncoding { kUtf8, kUtf8Bom, kUtf16Le, kUtf16Be, kGb18030 };

// The name iconv knows the encoding by ("UTF-8", "UTF-16LE", "GB18030").
const char* IconvName(TextEncoding encoding);

// A UTF-16 file without a byte-order mark, told by its zero bytes: text
// that is mostly ASCII (TABs, line ends and digits included) has one zero
// byte in most units, and text in an 8-bit encoding none at all. Looks at
// the first 64 KiB.
std::optional<TextEncoding> GuessUtf16(std::string_view bytes);

// Length of the GB18030 character at bytes[i]: 1, 2 or 4; 0 when the bytes
// there form none.
size_t Gb18030Length(std::string_view bytes, size_t i);

// Whether bytes that are not all UTF-8 were written in the ANSI code page
// (GB18030) rather than as UTF-8 with a few stray bytes: GBK text hardly
// ever forms UTF-8 sequences, so it has far more malformed parts than
// well-formed multi-byte sequences, and it reads as GB18030 with fewer
// faults than as UTF-8. A UTF-8 file with a Latin-1 byte in a comment has
// many good sequences (or reads no better as GB18030) and stays UTF-8.
bool LooksLikeGb18030(std::string_view bytes, size_t start);

// How bytes read: the encoding and the size of its byte-order mark.
TextEncoding DetectTextEncoding(std::string_view bytes, size_t* bomSize);

// One converter of glibc's iconv for the life of a call.
class IconvConverter {
 public:
  // Opened at the first use: most callers never need it.
  IconvConverter(const char* to, const char* from) : m_to(to), m_from(from) {}
  ~IconvConverter();
  IconvConverter(const IconvConverter&) = delete;
  IconvConverter& operator=(const IconvConverter&) = delete;
  bool Ok();
  // Converts all of in; false (output undefined) when any of it fails.
  bool Convert(std::string_view in, char* out, size_t outSize, size_t* written);

 private:
  inline static const iconv_t kClosed = reinterpret_cast<iconv_t>(-1);
  const char* m_to;
  const char* m_from;
  iconv_t m_cd = kClosed;
  bool m_opened = false;
};

// The bytes in an encoding iconv knows (by name) as UTF-8 in out. Each part
// iconv cannot read (unit bytes at a time: 1, or 2 for UTF-16) becomes one
// U+FFFD; replaced counts them and firstBad gets the offset of the first.
// False when iconv does not know the encoding.
bool ConvertToUtf8(std::string_view bytes, const char* fromEncoding, size_t unit, std::string& out,
                   size_t* replaced, size_t* firstBad);

}  // namespace velmarind
