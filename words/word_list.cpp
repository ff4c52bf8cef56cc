#include "words/word_list.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmarind {

WordList g_listWords;
WordEntry g_curEntry;
int g_nCurEntryLevel = -1;

namespace {

constexpr size_t kNone = SIZE_MAX;
// The columns of a line use at most five TABs: the fifth ends the part of speech.
constexpr size_t kMaxTabs = 5;

inline bool IsSpaceUnit(char16_t c) {
  // No white space lies between the space and U+0085; the usual ones are
  // the space, TAB and CR.
  if (c > 0x20 && c < 0x85) return false;
  if (c == 0x20 || (c >= 0x09 && c <= 0x0D)) return true;
  return IsWideSpace(c);
}

struct Span {
  size_t start = 0;  // in the text the line was cut from
  size_t size = 0;
  bool Same(const Span& o) const { return start == o.start && size == o.size; }
};

// The columns of one line: where each field's text sits.
struct LineFields {
  int32_t number = 0;
  Span word, reading, note, pos;
};

Span Trimmed(const char16_t* text, size_t b, size_t e) {
  while (b < e && IsSpaceUnit(text[b])) ++b;
  while (e > b && IsSpaceUnit(text[e - 1])) --e;
  return {b, e - b};
}

// Reads the columns of the line [s, e) of text whose first TABs are tabs
// (at most kMaxTabs, in order). Columns: number, word, reading, note, part
// of speech, each trimmed; with three columns the third is the note. Where
// a column has no TAB after it, the next column is read from the line's
// start again.
LineFields ReadColumns(const char16_t* text, size_t s, size_t e, const size_t* tabs, size_t nTabs) {
  LineFields f;
  size_t p = s;
  size_t ti = 0;  // index of the first TAB at or after p
  for (int c = 0;; ++c) {
    const size_t t = ti < nTabs ? tabs[ti] : kNone;
    const Span field = Trimmed(text, p, t == kNone ? e : t);
    switch (c) {
      case 0:
        f.number = ParseDecimalInt(TextView(text + field.start, field.size));
        break;
      case 1:
        f.word = field;
        break;
      case 2:
        if (t == kNone) {
          f.note = field;
          return f;
        }
        f.reading = field;
        break;
      case 3:
        f.note = field;
        if (t == kNone) return f;
        break;
      default:
      {
        // At most 20 units, and none from a zero unit on.
        size_t n = 0;
        while (n < field.size && n < kPosUnits && text[field.start + n] != 0) ++n;
        f.pos = {field.start, n};
        return f;
      }
    }
    if (t == kNone) {
      p = s;
      ti = 0;
    } else {
      p = t + 1;
      ++ti;
    }
  }
}

// The first TABs of line (at most kMaxTabs).
size_t FindTabs(TextView line, size_t* tabs) {
  size_t n = 0;
  for (size_t t = line.find(u'\t'); t != TextView::npos && n < kMaxTabs; t = line.find(u'\t', t + 1)) tabs[n++] = t;
  return n;
}

TextView At(const char16_t* text, const Span& s) { return TextView(text + s.start, s.size); }

}  // namespace

WordEntry ParseWordLine(TextView line) {
  size_t tabs[kMaxTabs];
  const size_t nTabs = FindTabs(line, tabs);
  const LineFields f = ReadColumns(line.data(), 0, line.size(), tabs, nTabs);
  WordEntry e;
  e.nNumber = f.number;
  e.strWord.assign(At(line.data(), f.word));
  e.strReading.assign(At(line.data(), f.reading));
  e.strNote.assign(At(line.data(), f.note));
  e.SetPos(At(line.data(), f.pos));
  return e;
}

void AddWordEntry(TextView line) { g_listWords.push_back(ParseWordLine(line)); }

void WordList::clear() noexcept {
  m_entries.clear();
  m_text.Free();
  m_used = 0;
  EntryText::s_levelText = nullptr;
}

WordList& WordList::operator=(std::vector<WordEntry> entries) {
  clear();
  m_entries.reserve(entries.size());
  for (WordEntry& e : entries) m_entries.push_back(std::move(e));
  return *this;
}

namespace {

// Cuts lines of the level's text into entries, moving each entry's long
// fields down to a write position that never passes the line being read.
class Cutter {
 public:
  Cutter(char16_t* text, size_t write, WordList::Storage& entries) : m_text(text), m_w(write), m_entries(entries) {}
  size_t Written() const { return m_w; }

  [[gnu::always_inline]] inline void Line(size_t s, size_t e, const size_t* tabs, size_t nTabs) {
    WordEntry& entry = m_entries.emplace_back();
    if (nTabs >= 4) {
      // Five columns or more (the usual line): five pieces, in order.
      const Span number = Trimmed(m_text, s, tabs[0]);
      entry.nNumber = Number(number);
      const Span word = Trimmed(m_text, tabs[0] + 1, tabs[1]);
      const Span reading = Trimmed(m_text, tabs[1] + 1, tabs[2]);
      const Span note = Trimmed(m_text, tabs[2] + 1, tabs[3]);
      const Span pos = PosSpan(Trimmed(m_text, tabs[3] + 1, nTabs > 4 ? tabs[4] : e));
      // In order, so each piece moves down over what was read already.
      Put(entry.strWord, word);
      Put(entry.strReading, reading);
      Put(entry.strNote, note);
      Put(entry.szPos.Field(), pos);
      return;
    }
    General(entry, s, e, tabs, nTabs);
  }

 private:
  int32_t Number(const Span& s) const {
    // Up to nine plain digits here; anything else the general way.
    if (s.size == 0 || s.size > 9) return ParseDecimalInt(At(m_text, s));
    int32_t v = 0;
    for (size_t i = 0; i < s.size; ++i) {
      const unsigned d = static_cast<unsigned>(m_text[s.start + i]) - u'0';
      if (d > 9) return ParseDecimalInt(At(m_text, s));
      v = v * 10 + static_cast<int32_t>(d);
    }
    return v;
  }

  Span PosSpan(Span field) const {
    // At most 20 units, and none from a zero unit on.
    size_t n = 0;
    while (n < field.size && n < kPosUnits && m_text[field.start + n] != 0) ++n;
    return {field.start, n};
  }

  // A field read from s: short ones go into the entry, long ones move down.
  [[gnu::always_inline]] inline void Put(EntryText& field, const Span& s) {
    if (s.size <= EntryText::kMaxInline) {
      if (s.size != 0) field.InitShort(m_text + s.start, s.size);
      return;
    }
    const size_t at = MoveDown(s);
    if (EntryText::FitsInLevel(at, s.size)) {
      field.InitInLevel(at, s.size);
    } else {
      field.assign(TextView(m_text + at, s.size));
    }
  }

  size_t MoveDown(const Span& s) {
    const size_t at = m_w;
    if (at != s.start) {
      char16_t* d = m_text + at;
      const char16_t* src = m_text + s.start;
      for (size_t i = 0; i < s.size; ++i) d[i] = src[i];  // d < src: forward is safe
    }
    m_w += s.size;
    return at;
  }

  // Lines of fewer than five columns: columns may repeat text from the
  // line's start, so the pieces are moved once each, in text order.
  void General(WordEntry& entry, size_t s, size_t e, const size_t* tabs, size_t nTabs) {
    const LineFields f = ReadColumns(m_text, s, e, tabs, nTabs);
    entry.nNumber = f.number;
    const Span* const fields[4] = {&f.word, &f.reading, &f.note, &f.pos};
    EntryText* const targets[4] = {&entry.strWord, &entry.strReading, &entry.strNote, &entry.szPos.Field()};
    Span moving[4];
    size_t nMoving = 0;
    for (size_t i = 0; i < 4; ++i) {
      const Span& f = *fields[i];
      if (f.size <= EntryText::kMaxInline) {
        // Short fields live in the entry: taken before any text moves.
        if (f.size != 0) targets[i]->InitShort(m_text + f.start, f.size);
        continue;
      }
      // Columns are TAB-separated pieces of one line: two fields either
      // are the same piece or do not overlap.
      bool seen = false;
      for (size_t k = 0; k < nMoving; ++k) seen = seen || moving[k].Same(f);
      if (!seen) moving[nMoving++] = f;
    }
    for (size_t k = 1; k < nMoving; ++k) {  // in text order
      for (size_t j = k; j > 0 && moving[j].start < moving[j - 1].start; --j) std::swap(moving[j], moving[j - 1]);
    }
    size_t moved[4];
    for (size_t k = 0; k < nMoving; ++k) moved[k] = MoveDown(moving[k]);
    for (size_t i = 0; i < 4; ++i) {
      const Span& f = *fields[i];
      if (f.size <= EntryText::kMaxInline) continue;
      size_t k = 0;
      while (!moving[k].Same(f)) ++k;
      if (EntryText::FitsInLevel(moved[k], f.size)) {
        targets[i]->InitInLevel(moved[k], f.size);
      } else {
        targets[i]->assign(TextView(m_text + moved[k], f.size));
      }
    }
  }

  char16_t* m_text;
  size_t m_w;
  WordList::Storage& m_entries;
};

}  // namespace

void WordList::Cut(size_t from, size_t to) {
  char16_t* text = static_cast<char16_t*>(m_text.data());
  EntryText::s_levelText = text;
  Cutter cutter(text, m_used, m_entries);
  size_t tabs[kMaxTabs];
  size_t nTabs = 0;
  size_t lineStart = from;
  size_t i = from;
#if defined(__SSE2__)
  // Eight units a step: a bit per TAB or line feed.
  const __m128i tab = _mm_set1_epi16(static_cast<short>(u'\t'));
  const __m128i lf = _mm_set1_epi16(static_cast<short>(u'\n'));
  for (; i + 8 <= to; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const unsigned lfBits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(v, lf))) & 0x5555u;
    unsigned tabBits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(v, tab))) & 0x5555u;
    unsigned lfLeft = lfBits;
    for (;;) {
      // TABs before the next line feed of this step belong to the current line.
      const unsigned before = lfLeft != 0 ? (lfLeft & (~lfLeft + 1)) - 1 : ~0u;
      unsigned t = tabBits & before;
      tabBits &= ~before;
      while (t != 0) {
        if (nTabs < kMaxTabs) tabs[nTabs++] = i + static_cast<size_t>(std::countr_zero(t)) / 2;
        t &= t - 1;
      }
      if (lfLeft == 0) break;
      const size_t p = i + static_cast<size_t>(std::countr_zero(lfLeft)) / 2;
      lfLeft &= lfLeft - 1;
      cutter.Line(lineStart, p, tabs, nTabs);
      lineStart = p + 1;
      nTabs = 0;
    }
  }
#endif
  for (; i < to; ++i) {
    if (text[i] == u'\n') {
      cutter.Line(lineStart, i, tabs, nTabs);
      lineStart = i + 1;
      nTabs = 0;
    } else if (text[i] == u'\t' && nTabs < kMaxTabs) {
      tabs[nTabs++] = i;
    }
  }
  // Text after the last line feed is no line.
  m_used = cutter.Written();
}

void WordList::Adopt(WordText&& text) {
  clear();
  m_entries.reserve(text.lines());
  const size_t units = text.size() + 1;
  m_text = std::move(text.buffer());
  m_used = 1;
  Cut(1, units);
  m_text.Shrink(m_used * sizeof(char16_t));
}

void WordList::AddLines(TextView text) {
  const size_t lines = CountLineFeeds(text);
  if (lines == 0) return;
  // The new text goes after the fields kept so far; entries refer to them
  // by their place, which stays.
  const size_t used = std::max<size_t>(m_used, 1);
  LevelBuffer grown((used + text.size()) * sizeof(char16_t));
  char16_t* units = static_cast<char16_t*>(grown.data());
  units[0] = 0;
  if (m_used > 1) std::memcpy(units, m_text.data(), m_used * sizeof(char16_t));
  std::memcpy(units + used, text.data(), text.size() * sizeof(char16_t));
  m_entries.reserve(m_entries.size() + lines);
  m_text = std::move(grown);
  m_used = used;
  Cut(used, used + text.size());
  m_text.Shrink(m_used * sizeof(char16_t));
}

void SplitWordText(TextView text) { g_listWords.AddLines(text); }

void LoadWordList(const std::filesystem::path& path) {
  g_listWords.clear();
  WordText text;
  if (ReadWordText(path, text)) g_listWords.Adopt(std::move(text));
}

}  // namespace velmarind
