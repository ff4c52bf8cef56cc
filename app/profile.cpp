#include "app/profile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "core/codec.h"
#include "core/encoding.h"
#include "core/files.h"

namespace velmarind {
namespace {

using Encoding = TextEncoding;
using Converter = IconvConverter;

// Simple case folding for name comparison: ASCII, Latin-1, Latin
// Extended-A, Greek, Cyrillic and the fullwidth Latin letters.
char16_t FoldCase(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) ||            // Latin-1 capitals
      (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||         // Greek capitals
      (c >= 0x410 && c <= 0x42F)) {                       // Cyrillic А-Я
    return static_cast<char16_t>(c + 32);
  }
  if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 80);  // Ѐ-Џ
  if (c >= 0x100 && c <= 0x17F) {                                     // Latin Extended-A
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
      return (c % 2 == 1) ? static_cast<char16_t>(c + 1) : c;
    }
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    return (c % 2 == 0) ? static_cast<char16_t>(c + 1) : c;
  }
  if (c >= 0xFF21 && c <= 0xFF3A) return static_cast<char16_t>(c + 32);  // Ａ-Ｚ
  return c;
}

bool SameName(TextView a, TextView b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

bool HasLineBreak(TextView s) {
  return s.find_first_of(u"\r\n") != TextView::npos;
}

// A file's bytes and how they read: the encoding, the byte-order mark
// before the text, and the size of one code unit.
struct FileImage {
  std::string bytes;
  Encoding encoding = Encoding::kUtf8;
  size_t bomSize = 0;
  size_t Unit() const { return encoding == Encoding::kUtf16Le || encoding == Encoding::kUtf16Be ? 2 : 1; }
  // Where the text ends: an odd last byte of UTF-16 is no code unit and
  // stays in the bytes untouched.
  size_t TextEnd() const { return Unit() == 2 ? bomSize + (bytes.size() - bomSize) / 2 * 2 : bytes.size(); }
  // The code unit at byte i (a byte for UTF-8 and GB18030: the line breaks
  // are single bytes there, never part of a longer character).
  char16_t UnitAt(size_t i) const {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
    if (encoding == Encoding::kUtf16Le) return static_cast<char16_t>(b(i) | (b(i + 1) << 8));
    if (encoding == Encoding::kUtf16Be) return static_cast<char16_t>((b(i) << 8) | b(i + 1));
    return static_cast<char16_t>(b(i));
  }
};

void Classify(FileImage& image) { image.encoding = DetectTextEncoding(image.bytes, &image.bomSize); }

// A stretch of the file decoded, with the byte of every code unit, so that
// a change can be spliced into the original bytes and everything else stays
// byte for byte as it was.
struct Decoded {
  Text text;
  std::vector<size_t> offsets;  // offsets[i]: byte of text[i]; one more at the end
};

// Decodes the bytes [from, to) of the image into out (cleared first).
void DecodeRange(const FileImage& image, size_t from, size_t to, Converter& gb, Decoded& out) {
  out.text.clear();
  out.offsets.clear();
  const std::string_view bytes = std::string_view(image.bytes).substr(0, to);
  switch (image.encoding) {
    case Encoding::kUtf16Le:
    case Encoding::kUtf16Be:
      for (size_t i = from; i + 1 < to; i += 2) {
        out.text += image.UnitAt(i);
        out.offsets.push_back(i);
      }
      break;
    case Encoding::kGb18030:
      for (size_t i = from; i < to;) {
        const size_t len = Gb18030Length(bytes, i);
        char buf[8];
        size_t written = 0;
        if (len == 1) {
          out.text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]));
          out.offsets.push_back(i);
        } else if (len > 1 && gb.Ok() && gb.Convert(bytes.substr(i, len), buf, sizeof buf, &written) &&
                   (written == 2 || written == 4)) {
          for (size_t k = 0; k < written; k += 2) {
            out.text += static_cast<char16_t>(static_cast<unsigned char>(buf[k]) |
                                              (static_cast<unsigned char>(buf[k + 1]) << 8));
            out.offsets.push_back(i);
          }
        } else {
          out.text += u'\uFFFD';
          out.offsets.push_back(i);
          i += 1;
          continue;
        }
        i += len;
      }
      break;
    case Encoding::kUtf8:
    case Encoding::kUtf8Bom:
      // Each unit remembers the first byte of the sequence (or malformed
      // part) it came from; a stray byte reads as U+FFFD and stays as it is.
      for (size_t i = from; i < to;) {
        const Utf8Step step = DecodeUtf8Step(bytes, i);
        const size_t before = out.text.size();
        AppendUtf16(out.text, step.value);
        out.offsets.insert(out.offsets.end(), out.text.size() - before, i);
        i += step.length;
      }
      break;
  }
  out.offsets.push_back(to);
}

// One line of the file in bytes: [begin, end) without its line end, which
// runs to next. A line ends at LF, CR LF or a lone CR.
struct ByteLine {
  size_t begin;
  size_t end;
  size_t next;
};

// Calls each(line) for every line of the image's text, in order; stops when
// each returns false.
template <typename Each>
void ForEachLine(const FileImage& image, Each&& each) {
  const size_t unit = image.Unit();
  const size_t stop = image.TextEnd();
  size_t begin = image.bomSize;
  while (begin < stop) {
    size_t i = begin;
    while (i < stop) {
      const char16_t c = image.UnitAt(i);
      if (c == u'\n' || c == u'\r') break;
      i += unit;
    }
    size_t next = i;
    if (i < stop) {
      next = i + unit;
      if (image.UnitAt(i) == u'\r' && next < stop && image.UnitAt(next) == u'\n') next += unit;
    }
    if (!each(ByteLine{begin, i, next})) return;
    begin = next;
  }
}

// Whether a line is a comment (';' after blanks), told from its first units
// without decoding it: a comment may be long, and it is never a section or
// a key.
bool IsCommentLine(const FileImage& image, const ByteLine& l) {
  for (size_t i = l.begin; i < l.end; i += image.Unit()) {
    const char16_t c = image.UnitAt(i);
    if (c == u' ' || c == u'\t') continue;
    return c == u';';
  }
  return false;
}

// The line end the file uses (its first), for lines that are added: LF
// without one, CR LF for UTF-16 (as Windows tools write it).
Text LineEndOf(const FileImage& image) {
  Text eol;
  ForEachLine(image, [&](const ByteLine& l) {
    if (l.next == l.end) return true;  // the last line, without a line end
    if (image.UnitAt(l.end) == u'\n') {
      eol = u"\n";
    } else {
      eol = l.next - l.end > image.Unit() ? u"\r\n" : u"\r";
    }
    return false;
  });
  if (eol.empty()) eol = image.Unit() == 2 ? u"\r\n" : u"\n";
  return eol;
}

std::string EncodeGb18030(TextView text) {
  std::string out;
  Converter conv("GB18030", "UTF-16LE");
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    // A surrogate pair converts as one character.
    size_t units = 1;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) units = 2;
    char in[4];
    for (size_t k = 0; k < units; ++k) {
      in[2 * k] = static_cast<char>(text[i + k] & 0xFF);
      in[2 * k + 1] = static_cast<char>(text[i + k] >> 8);
    }
    char buf[8];
    size_t written = 0;
    if (conv.Ok() && conv.Convert(std::string_view(in, 2 * units), buf, sizeof buf, &written)) {
      out.append(buf, written);
    } else {
      out += '?';  // a lone surrogate has no GB18030 form
    }
    i += units - 1;
  }
  return out;
}

std::string Encode(TextView text, Encoding encoding) {
  if (encoding == Encoding::kUtf8 || encoding == Encoding::kUtf8Bom) return ToUtf8(text);
  if (encoding == Encoding::kGb18030) return EncodeGb18030(text);
  return ToUtf16Bytes(text, encoding == Encoding::kUtf16Le ? ByteOrder::kLittleEndian : ByteOrder::kBigEndian,
                      false);
}

enum class LineKind { kOther, kSection, kKey };

struct ParsedLine {
  LineKind kind = LineKind::kOther;
  TextView name;       // section or key name, trimmed
  size_t valueBegin = 0;  // key lines: the trimmed value within the line
  size_t valueEnd = 0;
};

ParsedLine ParseLine(TextView line) {
  ParsedLine p;
  TextView t = TrimView(line);
  if (t.empty() || t.front() == u';') return p;
  if (t.front() == u'[') {
    TextView inner = t.substr(1);
    const size_t close = inner.rfind(u']');
    if (close != TextView::npos) inner = inner.substr(0, close);
    p.kind = LineKind::kSection;
    p.name = TrimView(inner);
    return p;
  }
  const size_t eq = line.find(u'=');
  if (eq == TextView::npos) return p;
  TextView key = TrimView(line.substr(0, eq));
  if (key.empty()) return p;
  p.kind = LineKind::kKey;
  p.name = key;
  size_t vb = eq + 1;
  size_t ve = line.size();
  while (vb < ve && IsWideSpace(line[vb])) ++vb;
  while (ve > vb && IsWideSpace(line[ve - 1])) --ve;
  if (vb == ve) {
    // Empty value: a new one goes right after the '=' sign.
    vb = ve = eq + 1;
  }
  p.valueBegin = vb;
  p.valueEnd = ve;
  return p;
}

// Where a section and a key sit in the file, in bytes: the first section
// of that name, and within it the first key of that name.
struct Lookup {
  bool sectionFound = false;
  size_t insertAt = 0;  // end of the section's last key line, or of its header line
  bool keyFound = false;
  size_t valueFrom = 0;
  size_t valueTo = 0;
};

Lookup Find(const FileImage& image, TextView section, TextView key) {
  Lookup r;
  Converter gb("UTF-16LE", "GB18030");
  Decoded line;
  ForEachLine(image, [&](const ByteLine& l) {
    if (IsCommentLine(image, l)) return true;
    DecodeRange(image, l.begin, l.end, gb, line);
    const ParsedLine p = ParseLine(line.text);
    if (!r.sectionFound) {
      if (p.kind == LineKind::kSection && SameName(p.name, section)) {
        r.sectionFound = true;
        r.insertAt = l.end;
      }
      return true;
    }
    if (p.kind == LineKind::kSection) return false;
    if (p.kind != LineKind::kKey) return true;
    r.insertAt = l.end;
    if (!r.keyFound && SameName(p.name, key)) {
      r.keyFound = true;
      r.valueFrom = line.offsets[p.valueBegin];
      r.valueTo = line.offsets[p.valueEnd];
    }
    return true;
  });
  return r;
}

// A whole value in matching single or double quotes loses them.
TextView StripQuotes(TextView v) {
  if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front()) {
    return v.substr(1, v.size() - 2);
  }
  return v;
}

Text Folded(TextView name) {
  Text out(name);
  for (char16_t& c : out) c = FoldCase(c);
  return out;
}

}  // namespace

// The file as last read or written, and every key of it as Find would
// look it up: the first section of a name, within it the first key of a
// name, each with where its value lies in the bytes.
struct CProfile::Index {
  FileImage image;
  struct ::stat seen {};  // the file on disk that image is (no file: st_ino 0)
  bool built = false;     // sections follow image
  std::unordered_map<Text, std::unordered_map<Text, std::pair<size_t, size_t>>> sections;

  void Build() {
    built = true;
    sections.clear();
    Converter gb("UTF-16LE", "GB18030");
    Decoded line;
    std::unordered_map<Text, std::pair<size_t, size_t>>* current = nullptr;
    ForEachLine(image, [&](const ByteLine& l) {
      if (IsCommentLine(image, l)) return true;
      DecodeRange(image, l.begin, l.end, gb, line);
      const ParsedLine p = ParseLine(line.text);
      if (p.kind == LineKind::kSection) {
        Text name = Folded(p.name);
        // A later section of the same name is never read.
        current = sections.count(name) ? nullptr : &sections[std::move(name)];
      } else if (p.kind == LineKind::kKey && current) {
        current->try_emplace(Folded(p.name), line.offsets[p.valueBegin], line.offsets[p.valueEnd]);
      }
      return true;
    });
  }

  std::optional<Text> Find(TextView section, TextView key) const {
    auto s = sections.find(Folded(TrimView(section)));
    if (s == sections.end()) return std::nullopt;
    auto k = s->second.find(Folded(TrimView(key)));
    if (k == s->second.end()) return std::nullopt;
    Converter gb("UTF-16LE", "GB18030");
    Decoded value;
    DecodeRange(image, k->second.first, k->second.second, gb, value);
    return std::move(value.text);
  }
};

namespace {

bool SameFile(const struct ::stat& a, const struct ::stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

CProfile::CProfile() = default;
CProfile::CProfile(std::filesystem::path file) : m_szFile(std::move(file)) {}
CProfile::~CProfile() = default;
CProfile::CProfile(const CProfile& other) : m_szFile(other.m_szFile) {}
CProfile& CProfile::operator=(const CProfile& other) {
  if (this != &other) SetFile(other.m_szFile);
  return *this;
}

void CProfile::SetFile(const std::filesystem::path& file) {
  m_szFile = file;
  m_index.reset();
}

int CProfile::DiskReads() const { return m_nDiskReads; }

const CProfile::Index& CProfile::Loaded() const {
  if (!m_index) {
    m_index = std::make_unique<Index>();
    if (!m_szFile.empty()) {
      ++m_nDiskReads;
      const std::filesystem::path target = WriteTargetOf(m_szFile);
      const int fd = OpenRegularFileForReading(target);
      if (fd >= 0) {
        ::fstat(fd, &m_index->seen);
        ::close(fd);
        std::optional<std::string> bytes = ReadWholeFile(target);
        if (bytes) {
          m_index->image.bytes = std::move(*bytes);
        } else {
          m_index->seen = {};
        }
      }
      Classify(m_index->image);
    }
  }
  if (!m_index->built) m_index->Build();
  return *m_index;
}

Text CProfile::GetString(TextView section, TextView key, TextView def, size_t capacity) const {
  std::optional<Text> value = Loaded().Find(section, key);
  Text out;
  if (value) {
    out = Text(StripQuotes(*value));
  } else {
    // The default loses its trailing blanks, as the classic read does.
    size_t e = def.size();
    while (e > 0 && IsWideSpace(def[e - 1])) --e;
    out = Text(def.substr(0, e));
  }
  if (capacity > 0) CutTo(out, capacity - 1);
  return out;
}

int32_t CProfile::GetInt(TextView section, TextView key, int32_t def) const {
  std::optional<Text> value = Loaded().Find(section, key);
  if (!value) return def;
  return ParseProfileInt(StripQuotes(*value));
}

namespace {

// Names and values that read back as the same section, key and value (and
// add no lines of their own).
bool WritableKey(TextView section, TextView key, TextView value) {
  return !section.empty() && !key.empty() && !HasLineBreak(section) && !HasLineBreak(key) && !HasLineBreak(value) &&
         key.find(u'=') == TextView::npos && key.front() != u'[' && key.front() != u';';
}

// The file's bytes with the key's value in section set to value: the value
// replaced where the key is, a new key after the section's last key (or
// its header line), or a new section at the end.
std::string WithValue(const FileImage& image, TextView section, TextView key, TextView value) {
  const Encoding enc = image.encoding;
  const std::string& bytes = image.bytes;
  const Lookup r = Find(image, section, key);
  std::string result;
  auto splice = [&](size_t from, size_t to, const std::string& with) {
    result.reserve(bytes.size() - (to - from) + with.size());
    result.append(bytes, 0, from);
    result += with;
    result.append(bytes, to, std::string::npos);
  };
  if (r.keyFound) {
    splice(r.valueFrom, r.valueTo, Encode(value, enc));
  } else if (r.sectionFound) {
    splice(r.insertAt, r.insertAt, Encode(LineEndOf(image) + Text(key) + u"=" + Text(value), enc));
  } else {
    const Text eol = LineEndOf(image);
    Text added;
    const size_t end = image.TextEnd();
    if (end > image.bomSize) {
      const char16_t last = image.UnitAt(end - image.Unit());
      if (last != u'\n' && last != u'\r') added += eol;
    }
    added += u"[" + Text(section) + u"]" + eol + Text(key) + u"=" + Text(value) + eol;
    // Bytes that are not whole code units (an odd last byte) stay at the end.
    splice(end, end, Encode(added, enc));
  }
  return result;
}

}  // namespace

int CProfile::ImageForWrite(const std::filesystem::path& target, bool& exists) const {
  struct ::stat st {};
  exists = ::stat(target.c_str(), &st) == 0;
  if (exists) {
    if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    // A read-only file stays as it is, like the classic write.
    if (IsReadOnlyFile(target)) return EACCES;
  } else if (errno != ENOENT) {
    return errno;
  }
  // The file as it is on disk now: what is kept from the last read or write
  // while the file is still that one, else read again (never replace a file
  // whose contents we cannot keep).
  if (!m_index) Loaded();
  Index& index = *m_index;
  if (m_pending) {
    // A batch's earlier writes, not on disk yet, are the file.
  } else if (!exists) {
    index.image = FileImage();
    index.seen = {};
    index.built = false;
    index.sections.clear();
  } else if (!SameFile(index.seen, st)) {
    std::optional<std::string> old = ReadWholeFile(target);
    if (!old) return errno;
    ++m_nDiskReads;
    index.image.bytes = std::move(*old);
    index.seen = st;
    Classify(index.image);
    index.built = false;
    index.sections.clear();
  }
  return 0;
}

bool CProfile::WriteString(TextView section, TextView key, TextView value) const {
  section = TrimView(section);
  key = TrimView(key);
  // Names and values that would not read back the same are refused.
  if (m_szFile.empty() || !WritableKey(section, key, value)) return false;

  // A symlinked settings file stays a link: its target is read and written.
  const std::filesystem::path target = WriteTargetOf(m_szFile);
  auto refuse = [&target](int error) {
    NoteWriteFailure(error, target);
    return false;
  };
  bool exists = false;
  if (const int error = ImageForWrite(target, exists); error != 0) return refuse(error);
  Index& index = *m_index;
  FileImage& image = index.image;
  std::string result = WithValue(image, section, key, value);

  if ((exists || m_pending) && result == image.bytes) return true;
  // A file without a byte-order mark is told by its bytes; bytes that are
  // no real text (zero bytes that a spliced line shifts, a mix of stray
  // bytes) may read otherwise after the write: that write is refused, as a
  // value that would not read back.
  size_t bomAfter = 0;
  if (DetectTextEncoding(result, &bomAfter) != image.encoding || bomAfter != image.bomSize) return refuse(EILSEQ);
  if (!m_batch && !WriteFileAtomically(target, result)) return false;
  // What is kept in memory follows the file as this write left it (or as
  // the batch's end will write it).
  image.bytes = std::move(result);
  if (m_batch) {
    m_pending = true;
  } else if (::stat(target.c_str(), &index.seen) != 0) {
    index.seen = {};
  }
  // Where the values lie is found again at the next read, if one comes.
  index.built = false;
  index.sections.clear();
  return true;
}

void CProfile::BeginBatch() const { m_batch = true; }

bool CProfile::EndBatch() const {
  const bool pending = m_pending;
  m_batch = false;
  m_pending = false;
  if (!pending || !m_index) return true;
  const std::filesystem::path target = WriteTargetOf(m_szFile);
  if (!WriteFileAtomically(target, m_index->image.bytes)) {
    // What is kept goes back to the file as it is.
    m_index.reset();
    return false;
  }
  if (::stat(target.c_str(), &m_index->seen) != 0) m_index->seen = {};
  return true;
}

bool ProfileBytesAreUtf16(std::string_view bytes) {
  FileImage image;
  image.bytes = std::string(bytes);
  Classify(image);
  return image.Unit() == 2;
}

Text DecodeProfileBytes(std::string_view bytes) {
  FileImage image;
  image.bytes = std::string(bytes);
  Classify(image);
  Converter gb("UTF-16LE", "GB18030");
  Decoded all;
  DecodeRange(image, image.bomSize, image.TextEnd(), gb, all);
  return std::move(all.text);
}

bool CProfile::WriteInt(TextView section, TextView key, int32_t value) const {
  return WriteString(section, key, FromUtf8(std::to_string(value)));
}

int32_t ParseProfileInt(TextView value) {
  const int64_t v = ParseInteger(value, {IntOverflow::kWrap, true}).value_or(0);
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

std::filesystem::path SettingsPathFor(const std::filesystem::path& workingFolder) {
  return std::filesystem::path(workingFolder.native() + "/dat/Velmarind.ini");
}

std::filesystem::path WorkingFolderFromExe(const std::filesystem::path& exePath) {
  const std::string& s = exePath.native();
  const size_t slash = s.rfind('/');
  if (slash == std::string::npos) return {};
  return std::filesystem::path(s.substr(0, slash + 1));
}

}  // namespace velmarind
