/*
 * Cuts text at line feeds into views of the caller's buffer, keeping blank lines: "a\n\nb" gives
 * "a" and "".
 */
#include "tools/word_tool.h"


namespace velmarind::tool {

std::vector<TextView> WordFileLines(TextView text) {
  std::vector<TextView> lines;
  size_t start = 0;
  for (;;) {
    const size_t lf = text.find(u'\n', start);
    if (lf == TextView::npos) break;
    lines.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
  return lines;
}

}  // namespace velmarind::tool
