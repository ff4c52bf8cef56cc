#include "core/text.h"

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
  return s.substr(b, e - b);
}

Text Trim(TextView s) { return Text(TrimView(s)); }

int32_t ParseDecimalInt(TextView s) {
  size_t i = 0;
  while (i < s.size() && IsWideSpace(s[i])) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
    neg = s[i] == u'-';
    ++i;
  }
  long long v = 0;
  const long long limit = static_cast<long long>(std::numeric_limits<int32_t>::max()) + 1;
  for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
    v = v * 10 + (s[i] - u'0');
    if (v > limit) v = limit;
  }
  if (neg) v = -v;
  if (v > std::numeric_limits<int32_t>::max()) v = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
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
  const bool splitsPair = n > 0 && s[n - 1] >= 0xD800 && s[n - 1] <= 0xDBFF && s[n] >= 0xDC00 && s[n] <= 0xDFFF;
  if (splitsPair) --n;
  return s.substr(0, n);
}

void CutTo(Text& s, size_t limit) { s.resize(CutUnits(s, limit).size()); }

}  // namespace velmarind
