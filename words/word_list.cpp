#include "words/word_list.h"

#include <algorithm>

namespace velmarind {

std::vector<WordEntry> g_listWords;
WordEntry g_curEntry;
int g_nCurEntryLevel = -1;

namespace {

bool FillEntry(WordEntry& e, TextView line) {
  constexpr size_t kUnset = TextView::npos;
  int c = 0;
  size_t p = 0;
  for (;;) {
    const size_t t = line.find(u'\t', p);
    const TextView field = TrimView(t == kUnset ? line.substr(p) : line.substr(p, t - p));
    switch (c) {
      case 0:
        e.nNumber = ParseDecimalInt(field);
        c = 1;
        break;
      case 1:
        e.strWord.assign(field);
        c = 2;
        break;
      case 2:
        if (t == kUnset) {
          e.strNote.assign(field);
          return true;
        }
        e.strReading.assign(field);
        c = 3;
        break;
      case 3:
        e.strNote.assign(field);
        if (t == kUnset) return true;
        c = 4;
        break;
      default:
        e.SetPos(field);
        return true;
    }
    // Without a TAB after it, the next column is read from the line's start.
    p = t == kUnset ? 0 : t + 1;
  }
}

}  // namespace

WordEntry ParseWordLine(TextView line) {
  WordEntry e;
  FillEntry(e, line);
  return e;
}

void AddWordEntry(TextView line) {
  FillEntry(g_listWords.emplace_back(), line);
}

void SplitWordText(TextView text) {
  const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), u'\n'));
  g_listWords.reserve(g_listWords.size() + lines);
  size_t start = 0;
  for (;;) {
    const size_t lf = text.find(u'\n', start);
    if (lf == TextView::npos) break;  // text after the last line feed is no line
    AddWordEntry(text.substr(start, lf - start));
    start = lf + 1;
  }
}

}  // namespace velmarind
