// One entry of a word list: a line of a word file.
#pragma once

#include <array>
#include <cstdint>

#include "core/text.h"

namespace velmarind {

constexpr size_t kPosUnits = 20;

struct WordEntry {
  int32_t nNumber = 0;  // index of the mastered flag; 0 means no entry
  Text strWord;
  Text strReading;
  Text strNote;
  std::array<char16_t, kPosUnits> szPos{};  // zero-filled, at most 20 units

  // szPos as text, up to its first zero unit.
  TextView PosView() const;
  void SetPos(TextView pos);  // first 20 units, rest zero
  void Clear() { *this = WordEntry(); }
};

struct PosName {
  int32_t nCode;
  const char16_t* szName;
};
// The 22 part-of-speech names, looked up by position.
extern const std::array<PosName, 22> g_PosNames;

// Display text of a part-of-speech field: the name of a code 1..21, the
// field's own text otherwise (codes above 21 show unchanged).
Text PosText(TextView pos);

}  // namespace velmarind
