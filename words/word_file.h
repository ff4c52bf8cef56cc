// Word files: plain UTF-16LE with a byte-order mark, or scrambled (.dat).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "words/level_memory.h"

namespace velmarind {

// Format constants of scrambled word files. They define the format: the
// word-list tool writes files with them and the reader accepts only those.
namespace scramble {
constexpr uint16_t kSeed = 0x5A17;
constexpr char16_t kKeyString[9] = u"VeLmArNd";  // 8 units + terminator
constexpr uint16_t kFoldMask = 0x0821;
constexpr char16_t kMarker[4] = {u'V', u'M', u'D', 0};
constexpr size_t kTrailerBytes = 8;
uint16_t FileKey();                       // K folded from seed, key string, fold mask
uint16_t BodyMask(uint64_t bodyBytes);    // M = (B xor K) & 0xFFFF
}  // namespace scramble

inline constexpr char16_t kMissingFileText[] = u"缺少文件!";

// Decoders over bytes already in memory (used by the readers, the tool and
// the fuzzers). They return false where the reader would leave strText
// unchanged; refusedTrailer tells the scrambled reader's message case.
bool DecodePlainWordBytes(std::string_view bytes, Text& strText);
bool DecodeScrambledWordBytes(std::string_view bytes, Text& strText, bool* refusedTrailer);

// Builds a scrambled file image from a plain file image (BOM + UTF-16LE):
// the body is the plain image byte for byte, each whole unit XORed with the
// body mask and an odd last byte with its low byte.
std::string ScrambleWordBytes(std::string_view plainBytes);
// The exact inverse: the plain image inside a scrambled file image whose
// trailer is valid (nullopt otherwise), odd last byte included.
std::optional<std::string> UnscrambleWordBytes(std::string_view scrambledBytes);

// A place in a decoded text: unit is an index into the text's buffer (the
// text starts at unit 1) and lines the line feeds in units [1, unit).
struct LineMark {
  size_t unit;
  size_t lines;
};

// A decoded word file in a buffer of its own: unit 0 is the byte-order mark,
// the text (up to the first zero unit) follows it. The word list keeps the
// buffer as the loaded level's text.
class WordText {
 public:
  char16_t* units() const noexcept { return static_cast<char16_t*>(m_buffer.data()); }
  // The text after the byte-order mark.
  TextView view() const noexcept { return m_size == 0 ? TextView() : TextView(units() + 1, m_size); }
  size_t size() const noexcept { return m_size; }
  // Line feeds in view().
  size_t lines() const noexcept { return m_lines; }
  LevelBuffer& buffer() noexcept { return m_buffer; }
  // Marks about every 4096 units of the text, in order, for finding a
  // line without reading the text from its start (see FindLineFeed).
  const std::vector<LineMark>& marks() const noexcept { return m_marks; }
  std::vector<LineMark>& marks() noexcept { return m_marks; }

  // A copy of text, laid out as a decoded file.
  static WordText Copy(TextView text);

 private:
  friend struct WordTextReader;
  LevelBuffer m_buffer;
  size_t m_size = 0;
  size_t m_lines = 0;
  std::vector<LineMark> m_marks;
};

// Where line feed number k (from 0) of a decoded text lies: units [1, end)
// of units hold the text (more than k line feeds), marks are its marks.
size_t FindLineFeed(const char16_t* units, size_t end, const std::vector<LineMark>& marks, size_t k);
// The first line feed in units [from, end), or end.
size_t NextLineFeed(const char16_t* units, size_t from, size_t end);

// Takes a word file's text while it is read, step by step, each step while
// it is still in cache. The text may be changed in place below end.
class WordTextSink {
 public:
  virtual ~WordTextSink() = default;
  // The text decoded so far is units [1, end) of units; lines line feeds in
  // it; the text will end at or before expectedEnd.
  virtual void Decoded(char16_t* units, size_t end, size_t lines, size_t expectedEnd) = 0;
  // What was handed over is void (the file turned out bad, or changed while
  // being read and is read again).
  virtual void Discard() = 0;
};

// What reading a word file came to. The readers only report; the window
// that asked for the file shows the "缺少文件!" box (kMissingFileText, as
// caption and text, no icon, OK) for kRefused: a scrambled file whose
// trailer is bad or that is shorter than one.
enum class WordFileRead { kOk, kCannotOpen, kNotText, kRefused };

// Reads and decodes a word file, the reader chosen by name, straight into
// text; text is only valid for kOk. A sink sees the text as it is read.
WordFileRead ReadWordText(const std::filesystem::path& path, WordText& text, WordTextSink* sink = nullptr);

// Line feeds in text.
size_t CountLineFeeds(TextView text);

// Reads a scrambled file; strText assigned only when the file passes every
// test (kOk).
WordFileRead ReadScrambledWordFile(Text& strText, const std::filesystem::path& pszPath);
// Reads a plain file; false when it cannot be opened.
bool ReadPlainWordFile(const std::filesystem::path& pszPath, Text& strText);
// True when the last four characters are ".dat", without regard to case.
bool IsScrambledWordFileName(std::string_view path);
// The reader chosen by name; strText is expected empty.
WordFileRead ReadWordFile(const std::filesystem::path& path, Text& strText);

}  // namespace velmarind
