#include "words/levels.h"

#include "words/progress.h"
#include "words/word_list.h"

namespace velmarind {

int g_nLevelCount = 0;
int g_nCurLevel = 0;

LevelLabels LabelsForLevelName(TextView name) {
  struct Row {
    const char16_t* language;
    LevelLabels labels;
  };
  static constexpr Row kRows[] = {
      {u"英语", {u"英文", u"音标", u"注释", u"词性"}},
      {u"法语", {u"法文", u"音标", u"注释", u"词性"}},
      {u"德语", {u"德文", u"音标", u"注释", u"词性"}},
      {u"韩语", {u"韩文", u"读音", u"注释", u"词性"}},
  };
  for (const Row& row : kRows) {
    if (name.find(row.language) != TextView::npos) return row.labels;
  }
  return {u"日文", u"假名", u"注释", u"词性"};
}

void ResetWordData() {
  g_listWords.clear();
  g_listWords.shrink_to_fit();
  g_curEntry.Clear();
  g_nCurEntryLevel = -1;
  for (int i = 0; i < kMaxLevels; ++i) DropProgress(i);
  g_nLevelCount = 0;
  g_nCurLevel = 0;
}

}  // namespace velmarind
