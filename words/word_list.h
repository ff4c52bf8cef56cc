// The word list of the selected level and the current entry.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include "words/level_memory.h"
#include "words/word_entry.h"
#include "words/word_file.h"

namespace velmarind {

// The entries of a level, used like a std::vector<WordEntry>. Entries cut
// from a level's text keep their fields in one buffer of the list (the
// level's text), so a level costs little more than its text; every entry
// taken out of the list is a copy that owns its text.
//
// A level loaded on demand is read and its lines counted, and operator[]
// (front, back) makes entry i from its line the first time it is asked
// for. Anything that goes over the whole list or changes it (begin/end and
// iteration, push_back, emplace_back, reserve, AddLines) first makes every
// entry not made yet and packs the level's text, so a level read in full
// costs what it does when it is cut at once while it is read (the other way
// to load it). Access through a const list (operator[], begin/end, the
// conversion to a vector) only makes the entries it needs that are not made
// yet: it changes no entry, and moves no entry and no text.
//
// Each list keeps its own text: entries of two lists alive at once never
// mix, and clearing one leaves the other as it is.
//
// References and pointers to entries (from operator[], front, back or an
// iterator) stay valid until the list grows past its capacity (push_back,
// emplace_back, reserve, AddLines), is cleared, assigned or loaded again:
// making or packing entries never moves them. Views into an entry's text
// (a TextView of strWord, say) are valid only until the next call that goes
// over the whole list or changes it, as packing moves the text; a copy of
// the entry (or of the text) is safe for good. The list belongs to the
// thread that shows the entries (the program's main thread).
class WordList {
 public:
  using value_type = WordEntry;
  using iterator = WordEntry*;
  using const_iterator = const WordEntry*;

  WordList() = default;
  WordList(const WordList&) = delete;
  WordList& operator=(const WordList&) = delete;
  ~WordList() { clear(); }

  // Replaces the list with entries (copies that own their text).
  WordList& operator=(std::vector<WordEntry> entries);
  // A copy of every entry.
  operator std::vector<WordEntry>() const { return std::vector<WordEntry>(begin(), end()); }

  size_t size() const noexcept { return m_size; }
  bool empty() const noexcept { return m_size == 0; }
  size_t capacity() const noexcept { return m_capacity; }
  WordEntry& operator[](size_t i) {
    Made(i);
    return m_data[i];
  }
  const WordEntry& operator[](size_t i) const {
    Made(i);
    return m_data[i];
  }
  WordEntry& front() { return (*this)[0]; }
  const WordEntry& front() const { return (*this)[0]; }
  WordEntry& back() { return (*this)[m_size - 1]; }
  const WordEntry& back() const { return (*this)[m_size - 1]; }
  iterator begin() {
    MakeAll();
    return m_data;
  }
  iterator end() {
    MakeAll();
    return m_data + m_size;
  }
  const_iterator begin() const {
    MakeEach();
    return m_data;
  }
  const_iterator end() const {
    MakeEach();
    return m_data + m_size;
  }

  void reserve(size_t n) {
    MakeAll();
    if (n > capacity()) Grow(n);
  }
  void push_back(const WordEntry& e) { emplace_back(e); }
  void push_back(WordEntry&& e) { emplace_back(std::move(e)); }
  template <class... Args>
  WordEntry& emplace_back(Args&&... args) {
    MakeAll();
    if (size() == capacity()) {
      WordEntry e(std::forward<Args>(args)...);  // args may name an entry of the list
      Grow(capacity() < 8 ? 16 : 2 * capacity());
      return *new (m_data + m_size++) WordEntry(std::move(e));
    }
    return *new (m_data + m_size++) WordEntry(std::forward<Args>(args)...);
  }
  // Drops every entry and the level's text.
  void clear() noexcept;
  // Gives back room for entries beyond size().
  void shrink_to_fit();

  // Adds an entry per line of text (see SplitWordText).
  void AddLines(TextView text);
  // Replaces the list with the entries of a word file (see LoadWordList):
  // cut at once while the file is read (allAtOnce), or on demand.
  WordFileRead Load(const std::filesystem::path& path, bool allAtOnce);
  // Whether every entry is made and the text packed (for the tests).
  bool IsWhole() const noexcept { return m_built == nullptr; }

 private:
  // Entry i is made (from its line, the first time it is asked for). The
  // const members make entries only through these two: an entry not made
  // yet is raw room, so making it changes nothing a caller can see.
  void Made(size_t i) const {
    if (m_built != nullptr && ((m_built[i / 64] >> (i % 64)) & 1) == 0) Make(i);
  }
  void MakeEach() const;
  // Makes entry i from its line (the list is not whole, entry i not made).
  void Make(size_t i) const;
  // Makes every entry not made yet and packs the text.
  void MakeAll() {
    if (m_built != nullptr) Pack();
  }
  void Pack();
  class Loader;
  // Room for n entries (at least size()); the list's own moves keep the
  // entries as they are.
  void Grow(size_t n);
  // Cuts units [from, to) of the level's text into entries after the last,
  // moving their fields down to m_used (the list is whole, with room).
  void Cut(size_t from, size_t to);
  // Destroys the entries and frees their room.
  void FreeEntries() noexcept;
  // The level's text is copied to to: the entries' ranges of it follow.
  void MoveText(const char16_t* to);

  WordEntry* m_data = nullptr;  // room for m_capacity entries
  size_t m_size = 0;
  size_t m_capacity = 0;
  // While the level is not whole: a bit per entry made (set by const
  // access too, like the entries it makes in m_data's room).
  std::unique_ptr<uint64_t[]> m_built;
  std::vector<LineMark> m_marks;  // of the level's text, while not whole
  mutable size_t m_lastMade = SIZE_MAX;  // the entry made last and its line feed
  mutable size_t m_lastLineFeed = 0;
  LevelBuffer m_text;  // the level's text: unit 0 unused, fields from unit 1
  size_t m_used = 0;   // units of m_text in use
};

struct WordData;

// Cuts text into lines at each line feed and adds an entry per line of
// list; text after the last line feed is ignored.
void SplitWordText(WordList& list, TextView text);
// Parses one line (without its line feed) and appends it to list.
void AddWordEntry(WordList& list, TextView line);
// The parse alone, for the tool and the tests.
WordEntry ParseWordLine(TextView line);
// A level switch's load: data.g_listWords becomes the entries of the word file
// (empty when it cannot be read). The same entries as reading the file with
// ReadWordFile and cutting the text with SplitWordText; the same report.
// A selected level with mastered flags, whose batches read every entry, is
// cut while it is read; any other level on demand.
WordFileRead LoadWordList(WordData& data, const std::filesystem::path& path);

}  // namespace velmarind
