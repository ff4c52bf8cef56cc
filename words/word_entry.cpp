/*
 * Packs a text field into 64 bits whose low two bits tell where its units are: inside the value,
 * in a heap block it owns, or in a list's memory. Set and Take overwrite those bits without
 * freeing, so assignment releases the old block first, and view decodes every form. Part-of-speech
 * codes are stored as such a text and named through a table.
 */
#include "words/word_entry.h"

#include <algorithm>
#include <new>
#include <ostream>

#include "core/codec.h"

namespace velmarind {

// PosText indexes by position, so each row must stay at the index equal to its number.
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

// The bits must be zero on entry: an empty t returns without writing them.
void EntryText::Set(TextView t) {
  const size_t n = t.size();
  if (n == 0) return;
  if (n <= kMaxInline) {
    // Three units give kInline | 12; view gets the length back as (12 >> 2) & 3 = 3.
    m_u[0] = static_cast<char16_t>(kInline | (n << 2));
    std::copy_n(t.data(), n, m_u.begin() + 1);
    return;
  }
  // A block of its own: the unit count, then the units.
  char* block = static_cast<char*>(::operator new(sizeof(size_t) + n * sizeof(char16_t)));
  std::memcpy(block, &n, sizeof n);
  std::memcpy(block + sizeof(size_t), t.data(), n * sizeof(char16_t));
  SetBits(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(block)));
}

void EntryText::Take(EntryText& o) noexcept {
  const uint64_t b = o.Bits();
  if ((b & 3) == kInList) {
    // A field leaving its list owns its units.
    Set(o.view());
    return;
  }
  SetBits(b);
  // Leaves the block with one owner, so it is not freed twice.
  o.SetBits(0);
}

void EntryText::Release() noexcept {
  const uint64_t b = Bits();
  if (b != 0 && (b & 3) == kOwned) ::operator delete(reinterpret_cast<char*>(static_cast<uintptr_t>(b)));
}

EntryText& EntryText::operator=(EntryText&& o) noexcept {
  if (this != &o) {
    Release();
    SetBits(0);
    Take(o);
  }
  return *this;
}

EntryText& EntryText::assign(TextView t) {
  EntryText fresh(t);  // t may be this field's own text
  Release();
  SetBits(fresh.Bits());
  // The block now belongs to this field; zeroing keeps fresh from freeing it.
  fresh.SetBits(0);
  return *this;
}

TextView EntryText::view() const noexcept {
  const uint64_t b = Bits();
  if (b == 0) return {};
  switch (b & 3) {
    case kOwned: {
      const char* block = reinterpret_cast<const char*>(static_cast<uintptr_t>(b));
      size_t n;
      std::memcpy(&n, block, sizeof n);
      return TextView(reinterpret_cast<const char16_t*>(block + sizeof(size_t)), n);
    }
    case kInList:
      // The address sits above bit 15, the length in the bits between it and the tag.
      return TextView(reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(b >> 16)),
                      static_cast<size_t>((b >> 2) & kMaxInListSize));
    default:
      return TextView(m_u.data() + 1, static_cast<size_t>((m_u[0] >> 2) & 3));
  }
}

void PrintTo(const EntryText& t, std::ostream* os) { *os << '"' << ToUtf8(t.view()) << '"'; }

std::array<char16_t, kPosUnits> PosField::Units() const noexcept {
  std::array<char16_t, kPosUnits> units{};
  const TextView v = m_text.view();
  // Unused units stay zero; a text of full length has no terminator.
  std::copy_n(v.begin(), std::min(v.size(), kPosUnits), units.begin());
  return units;
}

void WordEntry::SetPos(TextView pos) {
  pos = CutUnits(pos, kPosUnits);  // never half a surrogate pair
  const size_t zero = pos.find(char16_t(0));
  if (zero != TextView::npos) pos = pos.substr(0, zero);
  szPos.m_text.assign(pos);
}

Text PosText(TextView pos) {
  // The field may be a whole 20-unit buffer: stop at its first zero unit.
  const size_t zero = pos.find(char16_t(0));
  if (zero != TextView::npos) pos = pos.substr(0, zero);
  const int32_t n = ParseDecimalInt(pos);
  // "7" gives 名词, while "0" and "22" fall through and are shown unchanged.
  if (n > 0 && static_cast<size_t>(n) < g_PosNames.size()) return Text(g_PosNames[static_cast<size_t>(n)].szName);
  // Codes above the table and non-numeric fields show as they are.
  return Text(pos);
}

}  // namespace velmarind
