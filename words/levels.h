// The level catalogue: [Word] of the settings file, and the selected level.
#pragma once

#include <string>
#include <vector>

#include "core/text.h"

namespace velmarind {

struct Level {
  Text strName;  // display name, at most 255 characters
  Text strFile;  // file name relative to dat/, at most 255 characters
};

// The language of a level, from its display name: the same rule chooses the
// display boxes' labels and the voice that speaks its words.
enum class LevelLanguage { kJapanese, kEnglish, kFrench, kGerman, kKorean };
// The first of 英语, 法语, 德语, 韩语 that the name contains, in that order;
// Japanese when it contains none.
LevelLanguage LanguageForLevelName(TextView name);
// The language's two-letter code (ISO 639-1): "ja", "en", "fr", "de", "ko".
const char* LanguageCode(LevelLanguage language);

struct LevelLabels {
  const char16_t* word;     // 1001 / 1006
  const char16_t* reading;  // 1003 / 1008
  const char16_t* note;     // 1002 / 1007
  const char16_t* pos;      // 1004 / 1009
};
// Labels of the display check boxes for a level's display name (by its
// LanguageForLevelName).
LevelLabels LabelsForLevelName(TextView name);

}  // namespace velmarind
