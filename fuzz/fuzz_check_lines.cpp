// The line mapping of `velmarind-words check` over arbitrary word-file text:
// line i + 1 is entry i of the list the program builds, for every entry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tools/word_tool.h"
#include "words/word_entry.h"
#include "words/word_list.h"

using namespace velmarind;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Text text;
  for (size_t i = 0; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  WordList list;
  SplitWordText(list, text);
  const std::vector<TextView> lines = tool::WordFileLines(text);
  if (lines.size() != list.size()) std::abort();
  size_t at = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Lines follow each other through the text, each ended by a line feed.
    if (lines[i].data() != text.data() + at || text[at + lines[i].size()] != u'\n') std::abort();
    at += lines[i].size() + 1;
    const WordEntry e = ParseWordLine(lines[i]);
    if (e.nNumber != list[i].nNumber || e.strWord != list[i].strWord || e.strNote != list[i].strNote)
      std::abort();
  }
  if (text.find(u'\n', at) != Text::npos) std::abort();
  return 0;
}
