// One entry of a word list: a line of a word file.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iosfwd>

#include "core/text.h"

namespace velmarind {

constexpr size_t kPosUnits = 20;

// The text of one field of an entry, in 8 bytes. Up to three units live in
// the object itself; the entries of the loaded level (g_listWords) refer to
// the level's text buffer (see word_list.h); any other text has a block of
// its own. Copies and moves of a field always own their text, so an entry
// copied out of the level (a batch, the current entry) stays valid after the
// level is switched, and changing a copy never changes the level's entry.
class EntryText {
  // Low two bits of the first unit: 0 a block of its own (or nothing),
  // 1 a range of the level's text, 2 up to three units inline.
  enum : uint16_t { kOwned = 0, kInLevel = 1, kInline = 2 };
  static constexpr uint64_t kMaxInLevelSize = (uint64_t{1} << 30) - 1;

 public:
  EntryText() noexcept = default;
  explicit EntryText(TextView t) { Set(t); }
  EntryText(const EntryText& o) { Set(o.view()); }
  EntryText(EntryText&& o) noexcept { Take(o); }
  ~EntryText() { Release(); }

  EntryText& operator=(const EntryText& o) { return assign(o.view()); }
  EntryText& operator=(EntryText&& o) noexcept;
  EntryText& operator=(TextView t) { return assign(t); }
  EntryText& operator=(const Text& t) { return assign(TextView(t)); }
  EntryText& operator=(const char16_t* s) { return assign(TextView(s)); }
  EntryText& assign(TextView t);

  TextView view() const noexcept;
  operator TextView() const noexcept { return view(); }
  operator Text() const { return Text(view()); }

  const char16_t* data() const noexcept { return view().data(); }
  size_t size() const noexcept { return view().size(); }
  bool empty() const noexcept { return Bits() == 0; }
  TextView::const_iterator begin() const noexcept { return view().begin(); }
  TextView::const_iterator end() const noexcept { return view().end(); }
  void clear() noexcept {
    Release();
    m_u.fill(0);
  }

  friend bool operator==(const EntryText& a, const EntryText& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const EntryText& a, TextView b) noexcept { return a.view() == b; }
  friend bool operator==(const EntryText& a, const Text& b) noexcept { return a.view() == TextView(b); }
  friend bool operator==(const EntryText& a, const char16_t* b) noexcept { return a.view() == TextView(b); }
  friend void PrintTo(const EntryText& t, std::ostream* os);  // test diagnostics

  // Makes this a field of the level's entries: units, which sit at offset in
  // the level's text buffer. Only the word list makes these.
  void AssignInLevel(size_t offset, TextView units);
  // The word list's fast forms of the above, on an empty field: units is
  // short (at most kMaxInline units), or long and placed at offset.
  static constexpr size_t kMaxInline = 3;
  void InitShort(const char16_t* units, size_t n) noexcept {
    m_u[0] = static_cast<char16_t>(kInline | (n << 2));
    for (size_t i = 0; i < n; ++i) m_u[1 + i] = units[i];
  }
  static bool FitsInLevel(size_t offset, size_t n) noexcept {
    return n > kMaxInline && n <= kMaxInLevelSize && offset <= UINT32_MAX;
  }
  void InitInLevel(size_t offset, size_t n) noexcept {
    SetBits(kInLevel | (static_cast<uint64_t>(n) << 2) | (static_cast<uint64_t>(offset) << 32));
  }
  // Whether this is a range of the level's text, and which.
  bool InLevel(size_t& offset, size_t& n) const noexcept {
    const uint64_t b = Bits();
    if (b == 0 || (b & 3) != kInLevel) return false;
    offset = static_cast<size_t>(b >> 32);
    n = static_cast<size_t>((b >> 2) & kMaxInLevelSize);
    return true;
  }
  // Base of the level's text buffer; set by the word list alone.
  static const char16_t* s_levelText;
  // Set by the word list while it moves its own entries: such moves keep
  // the reference to the level's text instead of copying it.
  static bool s_movesKeepLevel;

 private:
  uint64_t Bits() const noexcept {
    uint64_t b;
    std::memcpy(&b, m_u.data(), sizeof b);
    return b;
  }
  void SetBits(uint64_t b) noexcept { std::memcpy(m_u.data(), &b, sizeof b); }
  void Set(TextView t);  // on an empty object
  void Take(EntryText& o) noexcept;
  void Release() noexcept;

  static_assert(std::endian::native == std::endian::little);
  alignas(8) std::array<char16_t, 4> m_u{};
};
static_assert(sizeof(EntryText) == 8);

// The part-of-speech field: at most 20 units, read as zero beyond its text.
class PosField {
 public:
  char16_t operator[](size_t i) const noexcept {
    const TextView v = m_text.view();
    return i < v.size() ? v[i] : char16_t(0);
  }
  static constexpr size_t size() noexcept { return kPosUnits; }
  // The whole zero-filled 20-unit field.
  std::array<char16_t, kPosUnits> Units() const noexcept;
  // For the word list: at most 20 units of the level's text (no zero unit).
  void AssignInLevel(size_t offset, TextView units) { m_text.AssignInLevel(offset, units); }
  EntryText& Field() noexcept { return m_text; }  // for the word list's cutter

 private:
  friend struct WordEntry;
  EntryText m_text;
};

struct WordEntry {
  int32_t nNumber = 0;  // index of the mastered flag; 0 means no entry
  EntryText strWord;
  EntryText strReading;
  EntryText strNote;
  PosField szPos;  // zero-filled, at most 20 units

  // szPos as text, up to its first zero unit.
  TextView PosView() const { return szPos.m_text.view(); }
  void SetPos(TextView pos);  // first 20 units (up to a zero unit), rest zero
  void Clear() { *this = WordEntry(); }
};

struct PosName {
  int32_t nCode;
  const char16_t* szName;
};
// The 22 part-of-speech names, looked up by position.
extern const std::array<PosName, 22> g_PosNames;

// Display text of a part-of-speech field: the name of a code 1..21, the
// field's own text otherwise (codes above 21 show unchanged).
Text PosText(TextView pos);

}  // namespace velmarind
