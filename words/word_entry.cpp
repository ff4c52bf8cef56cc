#include "words/word_entry.h"

#include <algorithm>

namespace velmarind {

const std::array<PosName, 22> g_PosNames = {{
    {0, u""},
    {1, u"寒暄语"},
    {2, u"感叹词"},
    {3, u"形容词"},
    {4, u"接续词"},
    {5, u"代词"},
    {6, u"副词"},
    {7, u"名词"},
    {8, u"专有词"},
    {9, u"动词"},
    {10, u"词组"},
    {11, u"连接词"},
    {12, u"形容动词"},
    {13, u"惯用语"},
    {14, u"动词1"},
    {15, u"动词2"},
    {16, u"动词3"},
    {17, u"连体词"},
    {18, u"句型"},
    {19, u"接尾词"},
    {20, u"接头词"},
    {21, u"助词"},
}};

TextView WordEntry::PosView() const {
  size_t n = 0;
  while (n < kPosUnits && szPos[n] != 0) ++n;
  return TextView(szPos.data(), n);
}

void WordEntry::SetPos(TextView pos) {
  szPos.fill(0);
  const TextView cut = CutUnits(pos, kPosUnits);
  std::copy_n(cut.begin(), cut.size(), szPos.begin());
}

Text PosText(TextView pos) {
  // The field may be a whole 20-unit buffer: stop at its first zero unit.
  const size_t zero = pos.find(char16_t(0));
  if (zero != TextView::npos) pos = pos.substr(0, zero);
  const int32_t n = ParseDecimalInt(pos);
  if (n > 0 && static_cast<size_t>(n) < g_PosNames.size()) return Text(g_PosNames[static_cast<size_t>(n)].szName);
  // Codes above the table and non-numeric fields show as they are.
  return Text(pos);
}

}  // namespace velmarind
