/*
 * Trims, parses, fills in and cuts UTF-16 text one code unit at a time, with no state kept between
 * calls. One white-space test serves both the trimming and the integer reader, so they agree on
 * what a blank is. The view functions do the work and return parts of the caller's text; their
 * owning counterparts copy or shrink from that result.
 */
#include "core/text.h"

#include <algorithm>
#include <limits>

namespace velmarind {

bool IsWideSpace(char16_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

TextView TrimView(TextView s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && IsWideSpace(s[b])) ++b;
  while (e > b && IsWideSpace(s[e - 1])) --e;
  // All-blank input leaves b equal to e at the end, so this gives an empty view there. The view is
  // good only while the text behind s lives.
  return s.substr(b, e - b);
}

Text Trim(TextView s) { return Text(TrimView(s)); }

namespace {

// The value of digit c in base (10 or 16), or -1.
int DigitValue(char16_t c, int base) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (base != 16) return -1;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

std::optional<int64_t> ParseInteger(TextView s, IntPolicy policy) {
  size_t i = 0;
  while (i < s.size() && IsWideSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
    negative = s[i] == u'-';
    ++i;
  }
  int base = 10;
  bool digits = false;
  if (policy.hexPrefix && i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
    base = 16;
    // So "0x" with no hexadecimal digit after it reads as 0, not as nothing.
    digits = true;  // the 0 of "0x"
    i += 2;
  }
  // The magnitude, held at 2^31 at most (as far as saturation needs), and
  // its value modulo 2^32.
  constexpr uint64_t kHeld = uint64_t{1} << 31;
  uint64_t magnitude = 0;
  uint32_t wrapped = 0;
  for (int d; i < s.size() && (d = DigitValue(s[i], base)) >= 0; ++i) {
    digits = true;
    // Once held at 2^31 the value stays there, so no run of digits can overflow 64 bits. 2^31
    // rather than 2^31 - 1, because "-2147483648" needs it.
    magnitude = std::min(magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(d), kHeld);
    wrapped = wrapped * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
  }
  if (!digits) return std::nullopt;
  // Unsigned in both branches, so the result is never negative: "-1" gives 4294967295 and
  // "4294967297" gives 1, where saturation gives -1 and 2147483647.
  if (policy.overflow == IntOverflow::kWrap) return negative ? uint32_t{0} - wrapped : wrapped;
  const int64_t v = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  return std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
}

int32_t ParseDecimalInt(TextView s) {
  return static_cast<int32_t>(ParseInteger(s, {IntOverflow::kSaturate, false}).value_or(0));
}

Text FormatInts(TextView fmt, std::initializer_list<long long> values) {
  Text out;
  out.reserve(fmt.size() + 16);
  auto it = values.begin();
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] == u'%' && i + 1 < fmt.size()) {
      char16_t n = fmt[i + 1];
      if (n == u'%') {
        out += u'%';
        ++i;
        continue;
      }
      // With no number left, the "%" is copied below and its letter on the next turn.
      if ((n == u'd' || n == u'u') && it != values.end()) {
        std::string digits = std::to_string(*it++);
        out.append(digits.begin(), digits.end());
        ++i;
        continue;
      }
    }
    out += fmt[i];
  }
  return out;
}

TextView CutUnits(TextView s, size_t limit) {
  if (s.size() <= limit) return s;
  size_t n = limit;
  // s[n] exists because s is longer than limit here; n > 0 guards s[n - 1] when limit is 0.
  const bool splitsPair = n > 0 && s[n - 1] >= 0xD800 && s[n - 1] <= 0xDBFF && s[n] >= 0xDC00 && s[n] <= 0xDFFF;
  if (splitsPair) --n;
  return s.substr(0, n);
}

void CutTo(Text& s, size_t limit) { s.resize(CutUnits(s, limit).size()); }

}  // namespace velmarind
