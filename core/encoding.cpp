/*
 * Works out which encoding a run of bytes is in and converts between encodings through iconv.
 * DetectTextEncoding tries byte-order marks first, then the zero-byte count of GuessUtf16, then
 * UTF-8 validity, and compares UTF-8 with GB18030 only for bytes that fail it. IconvName turns the
 * answer into a name iconv_open takes. Of the two ways to convert, ConvertToUtf8 carries on past
 * bad input and counts it, while IconvConverter gives up at the first error and keeps its
 * descriptor for further calls.
 */
#include "core/encoding.h"

#include <algorithm>
#include <cerrno>

#include "core/codec.h"

namespace velmarind {

const char* IconvName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::kUtf16Le: return "UTF-16LE";
    case TextEncoding::kUtf16Be: return "UTF-16BE";
    case TextEncoding::kGb18030: return "GB18030";
    case TextEncoding::kUtf8:
    case TextEncoding::kUtf8Bom: break;
  }
  return "UTF-8";
}

IconvConverter::~IconvConverter() {
  if (m_opened && m_cd != kClosed) ::iconv_close(m_cd);
}

bool IconvConverter::Ok() {
  // m_opened is kept apart from m_cd so that a failed open is remembered too and not tried again
  // at each call.
  if (!m_opened) {
    m_cd = ::iconv_open(m_to, m_from);
    m_opened = true;
  }
  return m_cd != kClosed;
}

bool IconvConverter::Convert(std::string_view in, char* out, size_t outSize, size_t* written) {
  if (!Ok()) return false;
  ::iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
  char* inPtr = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  char* outPtr = out;
  size_t outLeft = outSize;
  if (::iconv(m_cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return false;
  *written = outSize - outLeft;
  return true;
}

std::optional<TextEncoding> GuessUtf16(std::string_view bytes) {
  // Rounded down to whole two-byte units, so bytes[i + 1] below stays inside: 5 bytes give n = 4.
  const size_t n = std::min<size_t>(bytes.size(), 1 << 16) / 2 * 2;
  if (n < 2) return std::nullopt;
  size_t zeroEven = 0, zeroOdd = 0;
  for (size_t i = 0; i < n; i += 2) {
    zeroEven += bytes[i] == '\0';
    zeroOdd += bytes[i + 1] == '\0';
  }
  const size_t units = n / 2;
  // At least a quarter of the units need a zero high byte, and zeros on the other side must be
  // four times rarer. 41 00 09 00 gives zeroOdd 2, zeroEven 0, units 2: little-endian.
  if (zeroOdd * 4 >= units && zeroOdd >= 4 * zeroEven) return TextEncoding::kUtf16Le;
  if (zeroEven * 4 >= units && zeroEven >= 4 * zeroOdd) return TextEncoding::kUtf16Be;
  return std::nullopt;
}

size_t Gb18030Length(std::string_view bytes, size_t i) {
  // Past the end this reads as 0, which no trail-byte range below admits, so a character cut short
  // gets length 0.
  auto at = [&](size_t k) { return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0u; };
  const unsigned b = at(i);
  if (b < 0x80) return 1;
  if (b == 0x80 || b == 0xFF) return 0;
  const unsigned b2 = at(i + 1);
  if (b2 >= 0x30 && b2 <= 0x39) {
    const unsigned b3 = at(i + 2), b4 = at(i + 3);
    return (b3 >= 0x81 && b3 <= 0xFE && b4 >= 0x30 && b4 <= 0x39) ? 4 : 0;
  }
  return ((b2 >= 0x40 && b2 <= 0x7E) || (b2 >= 0x80 && b2 <= 0xFE)) ? 2 : 0;
}

bool LooksLikeGb18030(std::string_view bytes, size_t start) {
  size_t good = 0, bad = 0, gbBad = 0;
  for (size_t i = start; i < bytes.size();) {
    const Utf8Step step = DecodeUtf8Step(bytes, i);
    if (!step.wellFormed) {
      ++bad;
    } else if (step.length > 1) {
      ++good;
    }
    i += step.length;
  }
  for (size_t i = start; i < bytes.size();) {
    const size_t len = Gb18030Length(bytes, i);
    if (len == 0) ++gbBad;
    // A fault moves on by one byte, so the scan can fall back into step and always ends.
    i += len == 0 ? 1 : len;
  }
  // The bytes D6 D0 CE C4 give bad 4 and good 0 as UTF-8 but two whole GB18030 pairs, gbBad 0,
  // hence true.
  return bad > good && gbBad < bad;
}

TextEncoding DetectTextEncoding(std::string_view bytes, size_t* bomSize) {
  auto byteAt = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  *bomSize = 0;
  if (bytes.size() >= 2 && byteAt(0) == 0xFF && byteAt(1) == 0xFE) {
    *bomSize = 2;
    return TextEncoding::kUtf16Le;
  }
  if (bytes.size() >= 2 && byteAt(0) == 0xFE && byteAt(1) == 0xFF) {
    *bomSize = 2;
    return TextEncoding::kUtf16Be;
  }
  if (bytes.size() >= 3 && byteAt(0) == 0xEF && byteAt(1) == 0xBB && byteAt(2) == 0xBF) {
    *bomSize = 3;
    return TextEncoding::kUtf8Bom;
  }
  // Must come before the UTF-8 check: ASCII text in UTF-16 is also valid UTF-8, with NULs in it.
  if (std::optional<TextEncoding> utf16 = GuessUtf16(bytes)) return *utf16;
  if (!IsValidUtf8(bytes) && LooksLikeGb18030(bytes, 0)) return TextEncoding::kGb18030;
  return TextEncoding::kUtf8;
}

bool ConvertToUtf8(std::string_view bytes, const char* fromEncoding, size_t unit, std::string& out,
                   size_t* replaced, size_t* firstBad) {
  iconv_t cd = ::iconv_open("UTF-8", fromEncoding);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.clear();
  // A first guess of the size, grown when the text needs more: UTF-16 text
  // mostly shrinks (ASCII halves, CJK grows by half), text in an 8-bit or
  // double-byte encoding grows by at most half (GB18030's two bytes are
  // UTF-8's three).
  out.resize((unit == 2 ? bytes.size() : bytes.size() + bytes.size() / 4) + 16);
  size_t bad = 0;
  size_t first = bytes.size();
  char* inPtr = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  size_t done = 0;
  while (inLeft > 0) {
    char* outPtr = out.data() + done;
    size_t outLeft = out.size() - done;
    const size_t r = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    // Taken before the result is looked at, since iconv may have written output before it stopped.
    done = out.size() - outLeft;
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() + out.size() / 2 + 64);
      continue;
    }
    // EILSEQ or EINVAL (cut short at the end): one unit becomes U+FFFD.
    if (bad == 0) first = static_cast<size_t>(inPtr - bytes.data());
    ++bad;
    // With unit 2 and input 41 00 42, the odd last byte leaves inLeft 1, so skip is 1 and inLeft
    // cannot wrap below zero.
    const size_t skip = std::min(unit, inLeft);
    inPtr += skip;
    inLeft -= skip;
    if (out.size() - done < 3) out.resize(out.size() + 64);
    out.replace(done, 3, "\xEF\xBF\xBD");
    done += 3;
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  ::iconv_close(cd);
  out.resize(done);
  if (replaced != nullptr) *replaced = bad;
  if (firstBad != nullptr) *firstBad = first;
  return true;
}

}  // namespace velmarind
