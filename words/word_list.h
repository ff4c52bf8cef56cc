// The word list of the selected level and the current entry.
#pragma once

#include <vector>

#include "words/word_entry.h"

namespace velmarind {

// Every entry of the selected level, in file order.
extern std::vector<WordEntry> g_listWords;
// The entry drawn last; bubbles and the typing drill show it, a click marks it.
extern WordEntry g_curEntry;
// Level index the current entry was drawn from (-1: none). Lets a click that
// comes after a level switch reach the right level's flags.
extern int g_nCurEntryLevel;

// Cuts text into lines at each line feed and adds an entry per line; text
// after the last line feed is ignored.
void SplitWordText(TextView text);
// Parses one line (without its line feed) and appends it to g_listWords.
void AddWordEntry(TextView line);
// The parse alone, for the tool and the tests.
WordEntry ParseWordLine(TextView line);

}  // namespace velmarind
