// The word list of the selected level and the current entry.
#pragma once

#include <filesystem>
#include <vector>

#include "words/level_memory.h"
#include "words/word_entry.h"
#include "words/word_file.h"

namespace velmarind {

// The entries of a level, used like a std::vector<WordEntry>. Entries cut
// from a level's text keep their fields in one buffer of the list (the
// level's text, compacted), so a level costs little more than its text;
// every entry taken out of the list is a copy that owns its text.
class WordList {
 public:
  using Storage = std::vector<WordEntry, LevelAllocator<WordEntry>>;
  using value_type = WordEntry;
  using iterator = Storage::iterator;
  using const_iterator = Storage::const_iterator;

  WordList() = default;
  WordList(const WordList&) = delete;
  WordList& operator=(const WordList&) = delete;
  ~WordList() { clear(); }

  // Replaces the list with entries (copies that own their text).
  WordList& operator=(std::vector<WordEntry> entries);
  // A copy of every entry.
  operator std::vector<WordEntry>() const { return std::vector<WordEntry>(begin(), end()); }

  size_t size() const noexcept { return m_entries.size(); }
  bool empty() const noexcept { return m_entries.empty(); }
  size_t capacity() const noexcept { return m_entries.capacity(); }
  WordEntry& operator[](size_t i) { return m_entries[i]; }
  const WordEntry& operator[](size_t i) const { return m_entries[i]; }
  WordEntry& front() { return m_entries.front(); }
  const WordEntry& front() const { return m_entries.front(); }
  WordEntry& back() { return m_entries.back(); }
  const WordEntry& back() const { return m_entries.back(); }
  iterator begin() noexcept { return m_entries.begin(); }
  iterator end() noexcept { return m_entries.end(); }
  const_iterator begin() const noexcept { return m_entries.begin(); }
  const_iterator end() const noexcept { return m_entries.end(); }

  void reserve(size_t n) {
    if (n > capacity()) Grow(n);
  }
  void push_back(const WordEntry& e) { emplace_back(e); }
  void push_back(WordEntry&& e) { emplace_back(std::move(e)); }
  template <class... Args>
  WordEntry& emplace_back(Args&&... args) {
    if (size() < capacity()) return m_entries.emplace_back(std::forward<Args>(args)...);
    WordEntry e(std::forward<Args>(args)...);  // args may name an entry of the list
    Grow(capacity() < 8 ? 16 : 2 * capacity());
    return m_entries.emplace_back(std::move(e));
  }
  // Drops every entry and the level's text.
  void clear() noexcept;
  void shrink_to_fit();

  // Adds an entry per line of text (see SplitWordText).
  void AddLines(TextView text);
  // Replaces the list with the entries of a word file (see LoadWordList).
  WordFileRead Load(const std::filesystem::path& path);

 private:
  class Loader;
  // Room for n entries; the list's own moves keep the entries as they are.
  void Grow(size_t n);
  // Cuts units [from, to) of the level's text into entries, moving their
  // fields down to m_used.
  void Cut(size_t from, size_t to);

  Storage m_entries;
  LevelBuffer m_text;  // the level's text: unit 0 unused, fields from unit 1
  size_t m_used = 0;   // units of m_text in use
};

// Every entry of the selected level, in file order.
extern WordList g_listWords;
// The entry drawn last; bubbles and the typing drill show it, a click marks it.
extern WordEntry g_curEntry;
// Level index the current entry was drawn from (-1: none). Lets a click that
// comes after a level switch reach the right level's flags.
extern int g_nCurEntryLevel;

// Cuts text into lines at each line feed and adds an entry per line; text
// after the last line feed is ignored.
void SplitWordText(TextView text);
// Parses one line (without its line feed) and appends it to g_listWords.
void AddWordEntry(TextView line);
// The parse alone, for the tool and the tests.
WordEntry ParseWordLine(TextView line);
// A level switch's load: g_listWords becomes the entries of the word file
// (empty when it cannot be read). The same entries as reading the file with
// ReadWordFile and cutting the text with SplitWordText; the same report.
WordFileRead LoadWordList(const std::filesystem::path& path);

}  // namespace velmarind
