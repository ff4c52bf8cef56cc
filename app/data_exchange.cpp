/*
 * Pairs each edit's text with its target member and control id by index in one loop. The range
 * check sits after the loop, so it is reached only when all three texts held a number.
 */
#include "app/data_exchange.h"
#include "core/codec.h"

#include <string>

namespace velmarind {

std::optional<uint32_t> ReadUnsignedLikeScanf(TextView text) {
  // Cutting first keeps digits past the limit from counting. The cast below keeps the low 32 bits,
  // so 4294967297 gives 1.
  const std::optional<int64_t> v = ParseInteger(CutUnits(text, kEditTextLimit), {IntOverflow::kWrap, false});
  if (!v) return std::nullopt;
  return static_cast<uint32_t>(*v);
}

Text FormatIntegerBetween(long long low, long long high) {
  Text out;
  const TextView fmt = kEnterIntegerBetween;
  for (size_t i = 0; i < fmt.size(); ++i) {
    // A '%' at the end or before another character is copied as it is.
    if (fmt[i] == u'%' && i + 1 < fmt.size() && (fmt[i + 1] == u'1' || fmt[i + 1] == u'2')) {
      out += FromUtf8(std::to_string(fmt[i + 1] == u'1' ? low : high));
      ++i;
    } else {
      out += fmt[i];
    }
  }
  return out;
}

ExchangeResult ReadEdits(const std::array<Text, 3>& edits, uint32_t& time1, uint32_t& time2,
                         uint32_t& maxWord) {
  std::array<uint32_t*, 3> members = {&time1, &time2, &maxWord};
  for (size_t i = 0; i < edits.size(); ++i) {
    std::optional<uint32_t> v = ReadUnsignedLikeScanf(edits[i]);
    if (!v) {
      return {false, static_cast<int>(i), kExchangeEditIds[i], Text(kEnterPositiveInteger)};
    }
    *members[i] = *v;
  }
  if (maxWord < kMaxWordMin || maxWord > kMaxWordMax) {
    return {false, 2, kExchangeEditIds[2], FormatIntegerBetween(kMaxWordMin, kMaxWordMax)};
  }
  return {};
}

}  // namespace velmarind
