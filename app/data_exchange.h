// Reading the main dialog's three number edits back into its members, the
// way the dialog's data exchange does: each edit's text is read like the C
// library's "%u" conversion, and the batch size must lie in 1 to 1000000.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/text.h"

namespace velmarind {

// Message when an edit holds no number at all.
inline constexpr TextView kEnterPositiveInteger = u"请输入一个正整数。";
// Message when a number lies outside its range; %1 and %2 are the limits.
inline constexpr TextView kEnterIntegerBetween = u"请输入一个在 %1 和 %2 之间的整数。";

inline constexpr uint32_t kMaxWordMin = 1;
inline constexpr uint32_t kMaxWordMax = 1000000;

// Only this many characters of an edit's text are looked at.
inline constexpr size_t kEditTextLimit = 63;

// Control ids of the three edits, in the order they are read:
// Time1, Time2, MaxWord.
inline constexpr std::array<int, 3> kExchangeEditIds = {1000, 1014, 1019};

// "%u" reading of at most the first 63 characters: leading blanks skipped,
// an optional '+' or '-', decimal digits up to the first other character,
// the value reduced modulo 2^32 ("-1" gives 4294967295). Nothing when no
// digit follows.
std::optional<uint32_t> ReadUnsignedLikeScanf(TextView text);

// kEnterIntegerBetween with %1 and %2 replaced by the two numbers.
Text FormatIntegerBetween(long long low, long long high);

struct ExchangeResult {
  bool ok = true;
  int failedIndex = -1;     // 0, 1 or 2: which edit failed; -1 when ok
  int failedControlId = 0;  // its control id (1000, 1014 or 1019); 0 when ok
  Text message;             // the warning to show; empty when ok
};

// Reads the edits of Time1, Time2 and MaxWord in this order into the
// members. Stops at the first edit that fails: members read before it keep
// their new values, the later ones keep their old ones. After MaxWord has
// been stored it must lie in 1 to 1000000, else the exchange fails on that
// edit with the range message (the member then already holds the new value).
ExchangeResult ReadEdits(const std::array<Text, 3>& edits, uint32_t& time1, uint32_t& time2,
                         uint32_t& maxWord);

}  // namespace velmarind
