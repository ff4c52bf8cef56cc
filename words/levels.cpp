/*
 * Finds a level's language by searching its display name for a language word, and turns the
 * language into a code or a set of display labels. The labels go through the same search, so
 * labels and voice agree on a name.
 */
#include "words/levels.h"

namespace velmarind {

LevelLanguage LanguageForLevelName(TextView name) {
  struct Row {
    const char16_t* language;
    LevelLanguage code;
  };
  static constexpr Row kRows[] = {
      {u"英语", LevelLanguage::kEnglish},
      {u"法语", LevelLanguage::kFrench},
      {u"德语", LevelLanguage::kGerman},
      {u"韩语", LevelLanguage::kKorean},
  };
  // The row order settles a name with two matches: 法语英语 gives kEnglish, because 英语 is tried first.
  for (const Row& row : kRows) {
    if (name.find(row.language) != TextView::npos) return row.code;
  }
  return LevelLanguage::kJapanese;
}

const char* LanguageCode(LevelLanguage language) {
  switch (language) {
    case LevelLanguage::kEnglish: return "en";
    case LevelLanguage::kFrench: return "fr";
    case LevelLanguage::kGerman: return "de";
    case LevelLanguage::kKorean: return "ko";
    case LevelLanguage::kJapanese: break;
  }
  return "ja";
}

LevelLabels LabelsForLevelName(TextView name) {
  switch (LanguageForLevelName(name)) {
    case LevelLanguage::kEnglish: return {u"英文", u"音标", u"注释", u"词性"};
    case LevelLanguage::kFrench: return {u"法文", u"音标", u"注释", u"词性"};
    case LevelLanguage::kGerman: return {u"德文", u"音标", u"注释", u"词性"};
    case LevelLanguage::kKorean: return {u"韩文", u"读音", u"注释", u"词性"};
    case LevelLanguage::kJapanese: break;
  }
  // These point to string literals, so they stay valid after the return.
  return {u"日文", u"假名", u"注释", u"词性"};
}

}  // namespace velmarind
