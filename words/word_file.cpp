#include "words/word_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/files.h"

namespace velmarind {

namespace scramble {

uint16_t FileKey() {
  uint16_t k = kSeed;
  for (const char16_t* c = kKeyString; *c != 0; ++c) {
    k = static_cast<uint16_t>(k ^ (static_cast<uint16_t>(*c) | kFoldMask));
  }
  return k;
}

uint16_t BodyMask(uint64_t bodyBytes) {
  return static_cast<uint16_t>((bodyBytes ^ FileKey()) & 0xFFFFu);
}

}  // namespace scramble

namespace {

inline uint16_t UnitAt(std::string_view bytes, size_t i) {
  // Unit i of a zero-padded buffer: a missing high byte reads as zero.
  const size_t lo = 2 * i;
  uint16_t v = static_cast<unsigned char>(bytes[lo]);
  if (lo + 1 < bytes.size()) v = static_cast<uint16_t>(v | (static_cast<unsigned char>(bytes[lo + 1]) << 8));
  return v;
}

// Decodes units [0, n) in place: XORs each with mask (when kXor) and stops
// at the first zero unit (when kStopAtZero), whose index it returns (n when
// there is none). Line feeds before that point are added to lines. With
// kMarks, a mark is added to marks about every 4096 units (u is unit base of
// the text).
template <bool kXor, bool kStopAtZero, bool kMarks = false>
size_t DecodeRun(char16_t* u, size_t n, uint16_t mask, size_t& lines, std::vector<LineMark>* marks = nullptr,
                 size_t base = 0) {
  size_t i = 0;
#if defined(__SSE2__)
  // 32 units a step; the per-lane line-feed counts (at most 4 a step) are
  // summed before they can overflow a signed 16-bit lane.
  const __m128i m = _mm_set1_epi16(static_cast<short>(mask));
  const __m128i zero = _mm_setzero_si128();
  const __m128i lf = _mm_set1_epi16(static_cast<short>(u'\n'));
  const __m128i ones = _mm_set1_epi16(1);
  __m128i counts = _mm_setzero_si128();
  size_t steps = 0;
  constexpr size_t kFlushSteps = kMarks ? 128 : 4096;
  auto flush = [&] {
    const __m128i wide = _mm_madd_epi16(counts, ones);  // four 32-bit sums, each < 2^17
    alignas(16) int32_t sums[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(sums), wide);
    lines += static_cast<size_t>(sums[0]) + static_cast<size_t>(sums[1]) + static_cast<size_t>(sums[2]) +
             static_cast<size_t>(sums[3]);
    counts = _mm_setzero_si128();
    steps = 0;
  };
  for (; i + 32 <= n; i += 32) {
    __m128i v[4];
    for (int k = 0; k < 4; ++k) {
      v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i + 8 * k));
      if constexpr (kXor) {
        v[k] = _mm_xor_si128(v[k], m);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(u + i + 8 * k), v[k]);
      }
    }
    if constexpr (kStopAtZero) {
      const __m128i z = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v[0], zero), _mm_cmpeq_epi16(v[1], zero)),
                                     _mm_or_si128(_mm_cmpeq_epi16(v[2], zero), _mm_cmpeq_epi16(v[3], zero)));
      if (_mm_movemask_epi8(z) != 0) break;  // the scalar loop finds it (the units are decoded already)
    }
    for (int k = 0; k < 4; ++k) counts = _mm_sub_epi16(counts, _mm_cmpeq_epi16(v[k], lf));
    if (++steps == kFlushSteps) {
      flush();
      if constexpr (kMarks) marks->push_back({base + i + 32, lines});
    }
  }
  flush();
  if constexpr (kXor) {
    // A step cut short by a zero unit is decoded already: count it scalar.
    const size_t done = i + 32 <= n ? i + 32 : i;
    for (; i < done; ++i) {
      if (kStopAtZero && u[i] == 0) return i;
      if (u[i] == u'\n') ++lines;
    }
  }
#endif
  for (; i < n; ++i) {
    if constexpr (kXor) u[i] = static_cast<char16_t>(u[i] ^ mask);
    if (kStopAtZero && u[i] == 0) return i;
    if (u[i] == u'\n') ++lines;
  }
  return n;
}

size_t DecodeUnits(char16_t* u, size_t n, uint16_t mask, size_t& lines, std::vector<LineMark>* marks = nullptr,
                   size_t base = 0) {
  if (marks != nullptr) {
    return mask != 0 ? DecodeRun<true, true, true>(u, n, mask, lines, marks, base)
                     : DecodeRun<false, true, true>(u, n, mask, lines, marks, base);
  }
  return mask != 0 ? DecodeRun<true, true>(u, n, mask, lines) : DecodeRun<false, true>(u, n, mask, lines);
}

bool TrailerIsOurs(std::string_view trailer) {
  const uint16_t key = scramble::FileKey();
  for (size_t i = 0; i < 4; ++i) {
    const uint16_t t = static_cast<uint16_t>(UnitAt(trailer, i) ^ key);
    if (t != static_cast<uint16_t>(scramble::kMarker[i])) return false;
  }
  return true;
}

// Units [1, endUnit) of bytes, XORed with mask, up to the first zero unit.
void CopyText(std::string_view bytes, size_t endUnit, uint16_t mask, Text& strText) {
  Text out;
  if (endUnit > 1) {
    out.resize(endUnit - 1);
    // Only whole bytes are copied: a missing high byte of the last unit stays zero.
    std::memcpy(out.data(), bytes.data() + 2, std::min(bytes.size() - 2, 2 * (endUnit - 1)));
    size_t lines = 0;
    out.resize(DecodeUnits(out.data(), out.size(), mask, lines));
  }
  strText = std::move(out);
}

}  // namespace

size_t CountLineFeeds(TextView text) {
  size_t lines = 0;
  DecodeRun<false, false>(const_cast<char16_t*>(text.data()), text.size(), 0, lines);  // reads only
  return lines;
}

bool DecodePlainWordBytes(std::string_view bytes, Text& strText) {
  // An odd last byte makes a final unit whose high byte is zero.
  const size_t units = (bytes.size() + 1) / 2;
  if (units == 0 || UnitAt(bytes, 0) != 0xFEFF) return false;
  CopyText(bytes, units, 0, strText);
  return true;
}

bool DecodeScrambledWordBytes(std::string_view bytes, Text& strText, bool* refusedTrailer) {
  if (refusedTrailer) *refusedTrailer = false;
  const size_t n = bytes.size();
  // Too short to hold a trailer: refused like any bad trailer.
  if (n < scramble::kTrailerBytes || !TrailerIsOurs(bytes.substr(n - scramble::kTrailerBytes))) {
    if (refusedTrailer) *refusedTrailer = true;
    return false;
  }
  const size_t body = n - scramble::kTrailerBytes;
  const uint16_t mask = scramble::BodyMask(body);
  // The text ends where the trailer begins. Unit 0 is decoded from the
  // whole-unit buffer, as every unit before the trailer is.
  const size_t endUnit = body / 2;
  if (static_cast<uint16_t>(UnitAt(bytes, 0) ^ mask) != 0xFEFF) return false;
  CopyText(bytes, endUnit, mask, strText);
  return true;
}

WordText WordText::Copy(TextView text) {
  WordText t;
  t.m_buffer = LevelBuffer((text.size() + 1) * sizeof(char16_t));
  char16_t* u = t.units();
  u[0] = 0xFEFF;
  if (!text.empty()) std::memcpy(u + 1, text.data(), text.size() * sizeof(char16_t));
  t.m_size = text.size();
  DecodeRun<false, false, true>(u + 1, text.size(), 0, t.m_lines, &t.m_marks, 1);
  return t;
}

namespace {

#if defined(__SSE2__)
// Bit k set where unit k of the 16 at p is a line feed.
inline unsigned LineFeedBits16(const char16_t* p) {
  const __m128i lf = _mm_set1_epi16(static_cast<short>(u'\n'));
  const __m128i a = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), lf);
  const __m128i b = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)), lf);
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(a, b)));
}
#endif

// The line feed after skip others in units [from, end), or end.
size_t SkipLineFeeds(const char16_t* u, size_t from, size_t end, size_t skip) {
  size_t i = from;
#if defined(__SSE2__)
  for (; i + 16 <= end; i += 16) {
    unsigned bits = LineFeedBits16(u + i);
    const size_t n = static_cast<size_t>(std::popcount(bits));
    if (n <= skip) {
      skip -= n;
      continue;
    }
    for (; skip > 0; --skip) bits &= bits - 1;
    return i + static_cast<size_t>(std::countr_zero(bits));
  }
#endif
  for (; i < end; ++i) {
    if (u[i] == u'\n') {
      if (skip == 0) return i;
      --skip;
    }
  }
  return end;
}

}  // namespace

size_t FindLineFeed(const char16_t* units, size_t end, const std::vector<LineMark>& marks, size_t k) {
  // The last mark with at most k line feeds before it.
  const auto after = std::upper_bound(marks.begin(), marks.end(), k,
                                      [](size_t lines, const LineMark& m) { return lines < m.lines; });
  size_t from = 1;
  size_t before = 0;
  if (after != marks.begin()) {
    from = std::prev(after)->unit;
    before = std::prev(after)->lines;
  }
  return SkipLineFeeds(units, from, end, k - before);
}

size_t NextLineFeed(const char16_t* units, size_t from, size_t end) { return SkipLineFeeds(units, from, end, 0); }

// Reads a word file straight into its decoded text.
struct WordTextReader {
  enum class Outcome { kCannotOpen, kRefused, kNotText, kChanged, kOk };

  // Read in steps small enough to decode each while it is still in cache.
  static constexpr size_t kStep = size_t{256} << 10;

  static Outcome Read(const std::filesystem::path& path, bool scrambled, WordText& out, WordTextSink* sink) {
    // Never blocks on a FIFO or a device: only regular files are opened.
    const int fd = OpenRegularFileForReading(path);
    if (fd < 0) return Outcome::kCannotOpen;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      ::close(fd);
      return Outcome::kCannotOpen;
    }
    // Read as long as it is now, and never more than any file is read.
    if (static_cast<uint64_t>(st.st_size) > kMaxFileBytes) {
      ::close(fd);
      return Outcome::kNotText;
    }
    const Outcome o = ReadOpen(fd, static_cast<size_t>(st.st_size), scrambled, out, sink);
    ::close(fd);
    return o;
  }

  static Outcome ReadOpen(int fd, size_t size, bool scrambled, WordText& out, WordTextSink* sink) {
    if (scrambled && size < scramble::kTrailerBytes) {
      // Too short for a trailer, as long as it stays so while read.
      char head[scramble::kTrailerBytes];
      size_t got = 0;
      while (got < size) {
        const ssize_t n = ::read(fd, head + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      return got == size && AtEnd(fd) ? Outcome::kRefused : Outcome::kChanged;
    }
    const size_t body = scrambled ? size - scramble::kTrailerBytes : size;
    const uint16_t mask = scrambled ? scramble::BodyMask(body) : 0;
    // Scrambled: the units before the trailer; plain: every unit, an odd
    // last byte with a zero high byte.
    const size_t endUnit = scrambled ? body / 2 : (size + 1) / 2;

    out.m_marks.clear();
    LevelBuffer buffer(size + 2);
    char* bytes = static_cast<char*>(buffer.data());
    bytes[size] = 0;
    bytes[size + 1] = 0;
    char16_t* u = static_cast<char16_t*>(buffer.data());
    size_t done = 0;
    size_t decoded = 0;
    size_t end = SIZE_MAX;  // first zero unit, once seen
    size_t lines = 0;
    while (done < size) {
      const ssize_t n = ::read(fd, bytes + done, std::min(kStep, size - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
      const size_t ready = std::min(done == size ? endUnit : done / 2, endUnit);
      if (end == SIZE_MAX && ready > decoded) {
        const size_t z = DecodeUnits(u + decoded, ready - decoded, mask, lines, &out.m_marks, decoded);
        if (z < ready - decoded) end = decoded + z;
        decoded = ready;
        if (sink) sink->Decoded(u, end == SIZE_MAX ? decoded : end, lines, endUnit);
      }
    }
    if (done != size || !AtEnd(fd)) return Outcome::kChanged;  // the file changed while being read
    if (scrambled && !TrailerIsOurs(std::string_view(bytes + body, scramble::kTrailerBytes))) {
      return Outcome::kRefused;
    }
    if (end == SIZE_MAX) end = endUnit;
    // Unit 0 is decoded already unless there are no whole units before the trailer.
    const uint16_t first = endUnit == 0 ? static_cast<uint16_t>(UnitAt(std::string_view(bytes, size), 0) ^ mask)
                                        : static_cast<uint16_t>(u[0]);
    if (endUnit == 0 && !scrambled) return Outcome::kNotText;  // an empty file
    if (first != 0xFEFF) return Outcome::kNotText;
    out.m_buffer = std::move(buffer);
    out.m_size = end > 1 ? end - 1 : 0;
    out.m_lines = lines;
    return Outcome::kOk;
  }

  static bool AtEnd(int fd) {
    char probe;
    for (;;) {
      const ssize_t n = ::read(fd, &probe, 1);
      if (n < 0 && errno == EINTR) continue;
      return n <= 0;
    }
  }

  // A file that changes while it is read is read again from the start, as
  // long as it is then; one that keeps changing is not a word file to use.
  static constexpr int kReadAttempts = 3;

  static Outcome ReadAny(const std::filesystem::path& path, bool scrambled, WordText& out,
                         WordTextSink* sink = nullptr) {
    Outcome o = Read(path, scrambled, out, sink);
    for (int attempt = 1; o == Outcome::kChanged && attempt < kReadAttempts; ++attempt) {
      if (sink) sink->Discard();
      o = Read(path, scrambled, out, sink);
    }
    if (o != Outcome::kOk && sink) sink->Discard();
    return o;
  }
};

namespace {

// XORs every whole unit with mask and an odd last byte with its low byte:
// its own inverse.
void MaskBody(std::string& body, uint16_t mask) {
  for (size_t i = 0; i < body.size(); i += 2) {
    body[i] = static_cast<char>(static_cast<unsigned char>(body[i]) ^ (mask & 0xFF));
    if (i + 1 < body.size()) body[i + 1] = static_cast<char>(static_cast<unsigned char>(body[i + 1]) ^ (mask >> 8));
  }
}
}  // namespace

std::string ScrambleWordBytes(std::string_view plainBytes) {
  std::string out(plainBytes);
  MaskBody(out, scramble::BodyMask(out.size()));
  const uint16_t key = scramble::FileKey();
  for (size_t i = 0; i < 4; ++i) {
    const uint16_t t = static_cast<uint16_t>(static_cast<uint16_t>(scramble::kMarker[i]) ^ key);
    out.push_back(static_cast<char>(t & 0xFF));
    out.push_back(static_cast<char>(t >> 8));
  }
  return out;
}

std::optional<std::string> UnscrambleWordBytes(std::string_view scrambledBytes) {
  Text ignored;
  bool refused = false;
  DecodeScrambledWordBytes(scrambledBytes, ignored, &refused);
  if (refused) return std::nullopt;
  const size_t body = scrambledBytes.size() - scramble::kTrailerBytes;
  std::string plain(scrambledBytes.substr(0, body));
  MaskBody(plain, scramble::BodyMask(body));
  return plain;
}

namespace {
WordFileRead Reported(WordTextReader::Outcome o) {
  switch (o) {
    case WordTextReader::Outcome::kOk: return WordFileRead::kOk;
    case WordTextReader::Outcome::kRefused: return WordFileRead::kRefused;
    case WordTextReader::Outcome::kCannotOpen: return WordFileRead::kCannotOpen;
    case WordTextReader::Outcome::kNotText:
    case WordTextReader::Outcome::kChanged: break;  // changed at every read: a bad file
  }
  return WordFileRead::kNotText;
}
}  // namespace

WordFileRead ReadScrambledWordFile(Text& strText, const std::filesystem::path& pszPath) {
  WordText text;
  const WordTextReader::Outcome o = WordTextReader::ReadAny(pszPath, true, text);
  if (o == WordTextReader::Outcome::kOk) strText.assign(text.view());
  return Reported(o);
}

bool ReadPlainWordFile(const std::filesystem::path& pszPath, Text& strText) {
  WordText text;
  const WordTextReader::Outcome o = WordTextReader::ReadAny(pszPath, false, text);
  if (o == WordTextReader::Outcome::kOk) strText.assign(text.view());
  return o != WordTextReader::Outcome::kCannotOpen;
}

bool IsScrambledWordFileName(std::string_view path) {
  if (path.size() < 4) return false;
  std::string_view tail = path.substr(path.size() - 4);
  static constexpr char kExt[] = ".dat";
  for (size_t i = 0; i < 4; ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kExt[i]) return false;
  }
  return true;
}

WordFileRead ReadWordText(const std::filesystem::path& path, WordText& text, WordTextSink* sink) {
  const bool scrambled = IsScrambledWordFileName(path.native());
  return Reported(WordTextReader::ReadAny(path, scrambled, text, sink));
}

WordFileRead ReadWordFile(const std::filesystem::path& path, Text& strText) {
  if (IsScrambledWordFileName(path.native())) return ReadScrambledWordFile(strText, path);
  WordText text;
  const WordTextReader::Outcome o = WordTextReader::ReadAny(path, false, text);
  if (o == WordTextReader::Outcome::kOk) strText.assign(text.view());
  return Reported(o);
}

}  // namespace velmarind
