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
// the object itself; a field of an entry of a word list may point into that
// list's text (see word_list.h); any other text has a block of its own.
// Copies and moves of a field always own their text, so an entry copied out
// of a list (a batch, the current entry) stays valid after the list is
// cleared or loaded again, and changing a copy never changes the list's
// entry. A field knows where its text is by itself: it depends on no state
// outside it, so any number of lists may be alive at once.
class EntryText {
  // Low two bits of the first unit: 0 a block of its own (or nothing),
  // 1 a range of a list's text, 2 up to three units inline.
  enum : uint16_t { kOwned = 0, kInList = 1, kInline = 2 };
  // A range of a list's text keeps its length in bits 2 to 15 and its
  // address in bits 16 to 63.
  static constexpr uint64_t kMaxInListSize = (uint64_t{1} << 14) - 1;
  static constexpr uint64_t kInListAddressLimit = uint64_t{1} << 48;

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

  // The word list's ways to make its entries' fields, on an empty field:
  // units is short (at most kMaxInline units), or long and kept in the
  // list's text.
  static constexpr size_t kMaxInline = 3;
  void InitShort(const char16_t* units, size_t n) noexcept {
    m_u[0] = static_cast<char16_t>(kInline | (n << 2));
    for (size_t i = 0; i < n; ++i) m_u[1 + i] = units[i];
  }
  // Whether n units at units can be such a range (else the field owns a copy).
  static bool FitsInList(const char16_t* units, size_t n) noexcept {
    return n > kMaxInline && n <= kMaxInListSize && reinterpret_cast<uintptr_t>(units) < kInListAddressLimit;
  }
  void InitInList(const char16_t* units, size_t n) noexcept {
    SetBits(kInList | (static_cast<uint64_t>(n) << 2) | (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(units)) << 16));
  }
  // Whether this is a range of a list's text, and which.
  bool InList(const char16_t*& units, size_t& n) const noexcept {
    const uint64_t b = Bits();
    if (b == 0 || (b & 3) != kInList) return false;
    units = reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(b >> 16));
    n = static_cast<size_t>((b >> 2) & kMaxInListSize);
    return true;
  }
  // The list moving its own entries: takes o's text as it is, a range of
  // the list's text included, and leaves o empty (this field is empty).
  void Relocate(EntryText& o) noexcept {
    SetBits(o.Bits());
    o.SetBits(0);
  }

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
