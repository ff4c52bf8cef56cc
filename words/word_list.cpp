#include "words/word_list.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <optional>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "words/progress.h"
#include "words/word_data.h"

namespace velmarind {

namespace {

constexpr size_t kNone = SIZE_MAX;
// The columns of a line use at most five TABs: the fifth ends the part of speech.
constexpr size_t kMaxTabs = 5;

inline bool IsSpaceUnit(char16_t c) {
  // No white space lies between the space and U+0085 or above U+3000 (where
  // kana and ideographs are); the usual ones are the space, TAB and CR.
  if ((c > 0x20 && c < 0x85) || c > 0x3000) return false;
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

[[gnu::always_inline]] inline Span Trimmed(const char16_t* text, size_t b, size_t e) {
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
        // At most 20 units (never half a surrogate pair), and none from a
        // zero unit on.
        const TextView cut = CutUnits(TextView(text + field.start, field.size), kPosUnits);
        size_t n = 0;
        while (n < cut.size() && cut[n] != 0) ++n;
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

void AddWordEntry(WordList& list, TextView line) { list.push_back(ParseWordLine(line)); }

namespace {

// Cuts lines of the level's text into entries, moving each entry's long
// fields down to a write position that never passes the line being read.
class Cutter {
 public:
  // Line k goes to slots[k]; where built has bit k set, that entry is made
  // already and only its text is moved down.
  Cutter(char16_t* text, size_t write, WordEntry* slots, const uint64_t* built)
      : m_text(text), m_w(write), m_slots(slots), m_built(built) {}
  size_t Written() const { return m_w; }
  size_t Lines() const { return m_next; }
  // The slots moved (the list grew): line k goes to slots[k] from now on.
  void Rebase(WordEntry* slots) { m_slots = slots; }

  [[gnu::always_inline]] inline void Line(size_t s, size_t e, const size_t* tabs, size_t nTabs) {
    const size_t k = m_next++;
    if (m_built != nullptr && ((m_built[k / 64] >> (k % 64)) & 1) != 0) {
      Keep(m_slots[k]);
      return;
    }
    WordEntry& entry = *new (m_slots + k) WordEntry();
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
    // At most 20 units (never half a surrogate pair), and none from a zero
    // unit on.
    const TextView cut = CutUnits(TextView(m_text + field.start, field.size), kPosUnits);
    size_t n = 0;
    while (n < cut.size() && cut[n] != 0) ++n;
    return {field.start, n};
  }

  // A field read from s: short ones go into the entry, long ones move down.
  [[gnu::always_inline]] inline void Put(EntryText& field, const Span& s) {
    if (s.size <= EntryText::kMaxInline) {
      if (s.size != 0) field.InitShort(m_text + s.start, s.size);
      return;
    }
    PlaceMoved(field, MoveDown(s), s.size);
  }

  size_t MoveDown(const Span& s) {
    const size_t at = m_w;
    if (at != s.start) {
      // Forward in 8-byte pieces: the target lies below the source, so no
      // piece overwrites source units not yet read.
      char16_t* d = m_text + at;
      const char16_t* src = m_text + s.start;
      size_t k = 0;
      for (; k + 4 <= s.size; k += 4) {
        uint64_t piece;
        std::memcpy(&piece, src + k, sizeof piece);
        std::memcpy(d + k, &piece, sizeof piece);
      }
      for (; k < s.size; ++k) d[k] = src[k];
    }
    m_w += s.size;
    return at;
  }

  // Lines of fewer than five columns: columns may repeat text from the
  // line's start, so the pieces are moved once each, in text order.
  void General(WordEntry& entry, size_t s, size_t e, const size_t* tabs, size_t nTabs) {
    const LineFields cols = ReadColumns(m_text, s, e, tabs, nTabs);
    entry.nNumber = cols.number;
    const Span fields[4] = {cols.word, cols.reading, cols.note, cols.pos};
    EntryText* const targets[4] = {&entry.strWord, &entry.strReading, &entry.strNote, &entry.szPos.Field()};
    EntryText* longTargets[4];
    Span longFields[4];
    size_t nLong = 0;
    for (size_t i = 0; i < 4; ++i) {
      const Span& f = fields[i];
      if (f.size <= EntryText::kMaxInline) {
        // Short fields live in the entry: taken before any text moves.
        if (f.size != 0) targets[i]->InitShort(m_text + f.start, f.size);
        continue;
      }
      longTargets[nLong] = targets[i];
      longFields[nLong++] = f;
    }
    MoveFields(longTargets, longFields, nLong);
  }

  // A long field whose text was moved down to at.
  void PlaceMoved(EntryText& field, size_t at, size_t n) {
    if (EntryText::FitsInList(m_text + at, n)) {
      field.InitInList(m_text + at, n);
    } else {
      field.assign(TextView(m_text + at, n));
    }
  }

  // An entry made already: its fields in the level's text move down.
  void Keep(WordEntry& entry) {
    EntryText* const targets[4] = {&entry.strWord, &entry.strReading, &entry.strNote, &entry.szPos.Field()};
    EntryText* inList[4];
    Span fields[4];
    size_t n = 0;
    for (EntryText* t : targets) {
      const char16_t* units;
      if (t->InList(units, fields[n].size)) {
        fields[n].start = static_cast<size_t>(units - m_text);
        inList[n++] = t;
      }
    }
    MoveFields(inList, fields, n);
  }

  // Moves the long fields of one line down and points targets[i] at
  // fields[i] where it lands. Fields are TAB-separated pieces of the line:
  // two of them are the same piece or do not overlap.
  void MoveFields(EntryText* const* targets, const Span* fields, size_t n) {
    Span moving[4];
    size_t nMoving = 0;
    for (size_t i = 0; i < n; ++i) {
      bool seen = false;
      for (size_t k = 0; k < nMoving; ++k) seen = seen || moving[k].Same(fields[i]);
      if (!seen) moving[nMoving++] = fields[i];
    }
    for (size_t k = 1; k < nMoving; ++k) {  // in text order
      for (size_t j = k; j > 0 && moving[j].start < moving[j - 1].start; --j) std::swap(moving[j], moving[j - 1]);
    }
    size_t moved[4];
    for (size_t k = 0; k < nMoving; ++k) moved[k] = MoveDown(moving[k]);
    for (size_t i = 0; i < n; ++i) {
      const Span& f = fields[i];
      size_t k = 0;
      while (!moving[k].Same(f)) ++k;
      PlaceMoved(*targets[i], moved[k], f.size);
    }
  }

  char16_t* m_text;
  size_t m_w;
  WordEntry* m_slots;
  const uint64_t* m_built;
  size_t m_next = 0;
};

}  // namespace

namespace {

// Finds the lines of the level's text, which may arrive in steps: the
// TABs of each line and its line feed, a line handed to the cutter when its
// line feed is seen.
class LineScanner {
 public:
  LineScanner(char16_t* text, size_t from, size_t write, WordEntry* slots, const uint64_t* built)
      : m_text(text), m_cutter(text, write, slots, built), m_i(from), m_lineStart(from) {}

  size_t Written() const { return m_cutter.Written(); }
  size_t Lines() const { return m_cutter.Lines(); }
  void Rebase(WordEntry* slots) { m_cutter.Rebase(slots); }

  // Scans on up to unit to.
  void Run(size_t to) {
    size_t i = m_i;
#if defined(__SSE2__)
    // 64 units a step: a bit per TAB or line feed, taken in text order.
    for (; i + 64 <= to; i += 64) {
      uint64_t lfs;
      uint64_t events = Masks64(m_text + i, lfs);
      while (events != 0) {
        const unsigned b = static_cast<unsigned>(std::countr_zero(events));
        events &= events - 1;
        if ((lfs >> b) & 1) {
          EndLine(i + b);
        } else if (m_nTabs < kMaxTabs) {
          m_tabs[m_nTabs++] = i + b;
        }
      }
    }
#endif
    for (; i < to; ++i) {
      if (m_text[i] == u'\n') {
        EndLine(i);
      } else if (m_text[i] == u'\t' && m_nTabs < kMaxTabs) {
        m_tabs[m_nTabs++] = i;
      }
    }
    m_i = i;
  }

 private:
#if defined(__SSE2__)
  // Bit k set where unit k of the 64 at p is a TAB or a line feed; the
  // line feeds alone into lfs.
  static uint64_t Masks64(const char16_t* p, uint64_t& lfs) {
    const __m128i tab = _mm_set1_epi16(static_cast<short>(u'\t'));
    const __m128i lf = _mm_set1_epi16(static_cast<short>(u'\n'));
    uint64_t both = 0;
    lfs = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k + 8));
      const __m128i lfA = _mm_cmpeq_epi16(a, lf);
      const __m128i lfB = _mm_cmpeq_epi16(b, lf);
      const __m128i anyA = _mm_or_si128(lfA, _mm_cmpeq_epi16(a, tab));
      const __m128i anyB = _mm_or_si128(lfB, _mm_cmpeq_epi16(b, tab));
      lfs |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(lfA, lfB)))) << (16 * k);
      both |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(anyA, anyB))))
              << (16 * k);
    }
    return both;
  }
#endif

  [[gnu::always_inline]] inline void EndLine(size_t lf) {
    m_cutter.Line(m_lineStart, lf, m_tabs, m_nTabs);
    m_lineStart = lf + 1;
    m_nTabs = 0;
  }

  char16_t* m_text;
  Cutter m_cutter;
  size_t m_i;
  size_t m_lineStart;
  size_t m_tabs[kMaxTabs];
  size_t m_nTabs = 0;
};

// The four text fields of an entry.
std::array<EntryText*, 4> Fields(WordEntry& e) { return {&e.strWord, &e.strReading, &e.strNote, &e.szPos.Field()}; }

// Moves made by the list itself (growing its storage) keep the entries'
// ranges of the list's text: the text stays with the list. to is raw room.
void Relocate(WordEntry* to, WordEntry& from) noexcept {
  static_assert(sizeof(WordEntry) == 40, "a new field of WordEntry is relocated here too");
  WordEntry& e = *new (to) WordEntry();
  e.nNumber = from.nNumber;
  const std::array<EntryText*, 4> source = Fields(from);
  const std::array<EntryText*, 4> target = Fields(e);
  for (size_t k = 0; k < target.size(); ++k) target[k]->Relocate(*source[k]);
  from.~WordEntry();
}

// A field of an entry made in place: n units at units, in the list's text.
void PlaceField(EntryText& field, const char16_t* units, size_t n) {
  if (n == 0) return;
  if (n <= EntryText::kMaxInline) {
    field.InitShort(units, n);
  } else if (EntryText::FitsInList(units, n)) {
    field.InitInList(units, n);
  } else {
    field.assign(TextView(units, n));
  }
}

}  // namespace

void WordList::FreeEntries() noexcept {
  if (m_built != nullptr) {
    for (size_t w = 0; w < (m_size + 63) / 64; ++w) {
      for (uint64_t bits = m_built[w]; bits != 0; bits &= bits - 1) {
        m_data[w * 64 + static_cast<size_t>(std::countr_zero(bits))].~WordEntry();
      }
    }
    m_built.reset();
  } else {
    for (size_t i = 0; i < m_size; ++i) m_data[i].~WordEntry();
  }
  FreeLevelMemory(m_data, m_capacity * sizeof(WordEntry));
  m_data = nullptr;
  m_size = 0;
  m_capacity = 0;
}

void WordList::clear() noexcept {
  FreeEntries();
  std::vector<LineMark>().swap(m_marks);
  m_lastMade = SIZE_MAX;
  m_text.Free();
  m_used = 0;
}

WordList& WordList::operator=(std::vector<WordEntry> entries) {
  clear();
  if (!entries.empty()) Grow(entries.size());
  for (WordEntry& e : entries) new (m_data + m_size++) WordEntry(std::move(e));
  return *this;
}

void WordList::Grow(size_t n) {
  WordEntry* fresh = static_cast<WordEntry*>(AllocateLevelMemory(n * sizeof(WordEntry)));
  for (size_t i = 0; i < m_size; ++i) Relocate(fresh + i, m_data[i]);
  FreeLevelMemory(m_data, m_capacity * sizeof(WordEntry));
  m_data = fresh;
  m_capacity = n;
}

void WordList::shrink_to_fit() {
  if (m_built != nullptr || m_capacity == m_size) return;  // a level not read in full has no spare room
  if (m_size == 0) {
    FreeEntries();
    return;
  }
  Grow(m_size);
}

void WordList::Cut(size_t from, size_t to) {
  char16_t* text = static_cast<char16_t*>(m_text.data());
  LineScanner scanner(text, from, m_used, m_data + m_size, nullptr);
  scanner.Run(to);
  m_size += scanner.Lines();
  // Text after the last line feed is no line.
  m_used = scanner.Written();
}

void WordList::Make(size_t i) const {
  const char16_t* text = static_cast<const char16_t*>(m_text.data());
  size_t s = 1;
  if (i != 0) {
    // Reading on in order needs no search.
    s = (m_lastMade != SIZE_MAX && i == m_lastMade + 1 ? m_lastLineFeed : FindLineFeed(text, m_used, m_marks, i - 1)) + 1;
  }
  const size_t e = NextLineFeed(text, s, m_used);
  m_lastMade = i;
  m_lastLineFeed = e;
  // The same parse as ParseWordLine, the fields left in place.
  const TextView line(text + s, e - s);
  size_t tabs[kMaxTabs];
  const size_t nTabs = FindTabs(line, tabs);
  const LineFields f = ReadColumns(line.data(), 0, line.size(), tabs, nTabs);
  WordEntry& entry = *new (m_data + i) WordEntry();
  m_built[i / 64] |= uint64_t{1} << (i % 64);
  entry.nNumber = f.number;
  PlaceField(entry.strWord, text + s + f.word.start, f.word.size);
  PlaceField(entry.strReading, text + s + f.reading.start, f.reading.size);
  PlaceField(entry.strNote, text + s + f.note.start, f.note.size);
  PlaceField(entry.szPos.Field(), text + s + f.pos.start, f.pos.size);
}

void WordList::MakeEach() const {
  for (size_t i = 0; i < m_size; ++i) Made(i);
}

void WordList::Pack() {
  try {
    char16_t* text = static_cast<char16_t*>(m_text.data());
    LineScanner scanner(text, 1, 1, m_data, m_built.get());
    scanner.Run(m_used);
    m_built.reset();
    std::vector<LineMark>().swap(m_marks);
    m_lastMade = SIZE_MAX;
    m_used = scanner.Written();
    m_text.Shrink(m_used * sizeof(char16_t));
  } catch (...) {
    clear();  // a list half packed cannot be read on
    throw;
  }
}

// Cuts a word file into the list while it is read.
class WordList::Loader : public WordTextSink {
 public:
  explicit Loader(WordList& list) : m_list(list) {}

  void Decoded(char16_t* units, size_t end, size_t lines, size_t expectedEnd) override {
    // Room for every line seen so far, and for as many again in the rest of
    // the file at the rate so far, so that the entries are rarely moved.
    if (lines > m_list.m_capacity) {
      const double rate = static_cast<double>(lines) / static_cast<double>(end);
      const size_t guess = static_cast<size_t>(rate * static_cast<double>(expectedEnd) * 1.03) + 64;
      m_list.Grow(std::max(lines, guess));
      if (m_scanner) m_scanner->Rebase(m_list.m_data);
    }
    if (!m_scanner) {
      m_scanner.emplace(units, 1, 1, m_list.m_data, nullptr);
    }
    m_scanner->Run(end);
    m_list.m_size = m_scanner->Lines();
  }

  void Discard() override {
    m_scanner.reset();
    m_list.clear();
  }

  size_t Written() const { return m_scanner ? m_scanner->Written() : 1; }

 private:
  WordList& m_list;
  std::optional<LineScanner> m_scanner;
};

WordFileRead WordList::Load(const std::filesystem::path& path, bool allAtOnce) {
  clear();
  WordText text;
  if (allAtOnce) {
    Loader loader(*this);
    try {
      const WordFileRead read = ReadWordText(path, text, &loader);
      if (read != WordFileRead::kOk) return read;  // the loader has emptied the list
    } catch (...) {
      clear();  // no entry may outlive the text it refers to
      throw;
    }
    m_text = std::move(text.buffer());
    m_used = loader.Written();
    m_text.Shrink(m_used * sizeof(char16_t));
    // Room the guess left over is never touched and so takes no memory.
    return WordFileRead::kOk;
  }
  const WordFileRead read = ReadWordText(path, text);
  if (read != WordFileRead::kOk) return read;
  const size_t n = text.lines();
  if (n == 0) return read;
  // Room for every entry, in pages not touched until an entry is made, and
  // a bit per entry made.
  std::unique_ptr<uint64_t[]> built(new uint64_t[(n + 63) / 64]());
  m_data = static_cast<WordEntry*>(AllocateLevelMemory(n * sizeof(WordEntry), false));
  m_capacity = n;
  m_size = n;
  m_built = std::move(built);
  m_marks = std::move(text.marks());
  m_used = text.size() + 1;
  m_text = std::move(text.buffer());
  m_text.Shrink(m_used * sizeof(char16_t));
  return read;
}

void WordList::MoveText(const char16_t* to) {
  const char16_t* from = static_cast<const char16_t*>(m_text.data());
  for (size_t i = 0; i < m_size; ++i) {
    for (EntryText* field : Fields(m_data[i])) {
      const char16_t* units;
      size_t n;
      if (!field->InList(units, n)) continue;
      const char16_t* moved = to + (units - from);
      if (EntryText::FitsInList(moved, n)) {
        field->InitInList(moved, n);
      } else {
        field->assign(TextView(units, n));
      }
    }
  }
}

void WordList::AddLines(TextView text) {
  if (m_built != nullptr) {
    const Text own(text);  // text may lie in the level's buffer, which packing moves
    MakeAll();
    AddLines(own);
    return;
  }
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
  if (m_size + lines > m_capacity) Grow(m_size + lines);
  MoveText(units);
  m_text = std::move(grown);
  m_used = used;
  Cut(used, used + text.size());
  m_text.Shrink(m_used * sizeof(char16_t));
}

void SplitWordText(WordList& list, TextView text) { list.AddLines(text); }

WordFileRead LoadWordList(WordData& data, const std::filesystem::path& path) {
  return data.g_listWords.Load(path, HasMasteredFlags(data, data.g_nCurLevel));
}

}  // namespace velmarind
