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
  // No white space lies between the space and U+0085.
  return !(c > 0x20 && c < 0x85) && IsWideSpace(c);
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

void WordList::Cut(size_t from, size_t to) {
  char16_t* text = static_cast<char16_t*>(m_text.data());
  EntryText::s_levelText = text;
  size_t w = m_used;  // fields are moved down to here; never past the line being read
  size_t tabs[kMaxTabs];
  size_t nTabs = 0;
  size_t lineStart = from;

  auto line = [&](size_t lf) {
    const LineFields f = ReadColumns(text, lineStart, lf, tabs, nTabs);
    WordEntry& e = m_entries.emplace_back();
    e.nNumber = f.number;
    // Short fields live in the entry: take them before any text moves.
    const Span* const fields[4] = {&f.word, &f.reading, &f.note, &f.pos};
    EntryText* const targets[3] = {&e.strWord, &e.strReading, &e.strNote};
    Span moving[4];
    size_t nMoving = 0;
    for (size_t i = 0; i < 4; ++i) {
      const Span& s = *fields[i];
      if (s.size <= 3) {
        if (s.size == 0) continue;
        if (i < 3) {
          targets[i]->assign(At(text, s));
        } else {
          e.szPos.AssignInLevel(0, At(text, s));  // short: kept inline
        }
        continue;
      }
      // Columns are TAB-separated pieces of one line: two fields either
      // are the same piece or do not overlap.
      bool seen = false;
      for (size_t k = 0; k < nMoving; ++k) seen = seen || moving[k].Same(s);
      if (!seen) moving[nMoving++] = s;
    }
    for (size_t k = 1; k < nMoving; ++k) {  // in text order (usually already)
      for (size_t j = k; j > 0 && moving[j].start < moving[j - 1].start; --j) std::swap(moving[j], moving[j - 1]);
    }
    size_t moved[4];
    for (size_t k = 0; k < nMoving; ++k) {
      // w never passes moving[k].start: everything before it was cut from
      // earlier pieces, which are no longer than the text they came from.
      if (w != moving[k].start) std::memmove(text + w, text + moving[k].start, moving[k].size * sizeof(char16_t));
      moved[k] = w;
      w += moving[k].size;
    }
    for (size_t i = 0; i < 4; ++i) {
      const Span& s = *fields[i];
      if (s.size <= 3) continue;
      size_t k = 0;
      while (!moving[k].Same(s)) ++k;
      const TextView units(text + moved[k], s.size);
      if (i < 3) {
        targets[i]->AssignInLevel(moved[k], units);
      } else {
        e.szPos.AssignInLevel(moved[k], units);
      }
    }
    lineStart = lf + 1;
    nTabs = 0;
  };

  size_t i = from;
#if defined(__SSE2__)
  // Eight units a step: a bit per TAB or line feed.
  const __m128i tab = _mm_set1_epi16(static_cast<short>(u'\t'));
  const __m128i lf = _mm_set1_epi16(static_cast<short>(u'\n'));
  for (; i + 8 <= to; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    unsigned bits = static_cast<unsigned>(
                        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, tab), _mm_cmpeq_epi16(v, lf)))) &
                    0x5555u;
    while (bits != 0) {
      const size_t p = i + static_cast<size_t>(std::countr_zero(bits)) / 2;
      bits &= bits - 1;
      if (text[p] == u'\n') {
        line(p);
      } else if (nTabs < kMaxTabs) {
        tabs[nTabs++] = p;
      }
    }
  }
#endif
  for (; i < to; ++i) {
    if (text[i] == u'\n') {
      line(i);
    } else if (text[i] == u'\t' && nTabs < kMaxTabs) {
      tabs[nTabs++] = i;
    }
  }
  // Text after the last line feed is no line.
  m_used = w;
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
