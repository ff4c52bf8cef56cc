#include "app/profile.h"

#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "core/codec.h"
#include "core/files.h"

namespace velmarind {
namespace {

enum class Encoding { kUtf8, kUtf8Bom, kUtf16Le, kUtf16Be, kGb18030 };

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

// The decoded text of a file with the byte offset of every code unit, so
// that a change can be spliced into the original bytes and everything else
// stays byte for byte as it was.
struct DecodedFile {
  Encoding encoding = Encoding::kUtf8;
  size_t bomSize = 0;
  Text text;
  std::vector<size_t> offsets;  // offsets[i]: byte of text[i]; one more at the end
};

// UTF-8 after the byte-order mark, through the program's codec; each unit
// remembers the first byte of the sequence (or malformed part) it came from.
void DecodeUtf8(std::string_view bytes, size_t start, DecodedFile& out) {
  for (size_t i = start; i < bytes.size();) {
    const Utf8Step step = DecodeUtf8Step(bytes, i);
    const size_t before = out.text.size();
    AppendUtf16(out.text, step.value);
    out.offsets.insert(out.offsets.end(), out.text.size() - before, i);
    i += step.length;
  }
}

// One converter of glibc's iconv for the life of a call.
class Converter {
 public:
  Converter(const char* to, const char* from) : m_cd(::iconv_open(to, from)) {}
  ~Converter() {
    if (Ok()) ::iconv_close(m_cd);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool Ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
  // Converts all of in; false (output undefined) when any of it fails.
  bool Convert(std::string_view in, char* out, size_t outSize, size_t* written) {
    ::iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char* outPtr = out;
    size_t outLeft = outSize;
    if (::iconv(m_cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return false;
    *written = outSize - outLeft;
    return true;
  }

 private:
  iconv_t m_cd;
};

// Length of the GB18030 character at bytes[i]: 1, 2 or 4; 0 when the bytes
// there form none.
size_t Gb18030Length(std::string_view bytes, size_t i) {
  auto at = [&](size_t k) { return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0u; };
  const unsigned b = at(i);
  if (b < 0x80) return 1;
  if (b == 0x80 || b == 0xFF) return 0;
  const unsigned b2 = at(i + 1);
  if (b2 >= 0x30 && b2 <= 0x39) {
    const unsigned b3 = at(i + 2), b4 = at(i + 3);
    return (b3 >= 0x81 && b3 <= 0xFE && b4 >= 0x30 && b4 <= 0x39) ? 4 : 0;
  }
  return ((b2 >= 0x40 && b2 <= 0x7E) || (b2 >= 0x80 && b2 <= 0xFE)) ? 2 : 0;
}

void DecodeGb18030(std::string_view bytes, DecodedFile& out) {
  Converter conv("UTF-16LE", "GB18030");
  size_t i = 0;
  while (i < bytes.size()) {
    const size_t len = Gb18030Length(bytes, i);
    char buf[8];
    size_t written = 0;
    if (len == 1) {
      out.text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]));
      out.offsets.push_back(i);
    } else if (len > 1 && conv.Ok() && conv.Convert(bytes.substr(i, len), buf, sizeof buf, &written) &&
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
}

DecodedFile Decode(std::string_view bytes) {
  DecodedFile out;
  auto byteAt = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  if (bytes.size() >= 2 && byteAt(0) == 0xFF && byteAt(1) == 0xFE) {
    out.encoding = Encoding::kUtf16Le;
    out.bomSize = 2;
  } else if (bytes.size() >= 2 && byteAt(0) == 0xFE && byteAt(1) == 0xFF) {
    out.encoding = Encoding::kUtf16Be;
    out.bomSize = 2;
  } else if (bytes.size() >= 3 && byteAt(0) == 0xEF && byteAt(1) == 0xBB && byteAt(2) == 0xBF) {
    out.encoding = Encoding::kUtf8Bom;
    out.bomSize = 3;
  }
  if (out.encoding == Encoding::kUtf16Le || out.encoding == Encoding::kUtf16Be) {
    const bool le = out.encoding == Encoding::kUtf16Le;
    // An odd last byte is no code unit; it stays in the bytes untouched.
    for (size_t i = out.bomSize; i + 1 < bytes.size(); i += 2) {
      const unsigned lo = le ? byteAt(i) : byteAt(i + 1);
      const unsigned hi = le ? byteAt(i + 1) : byteAt(i);
      out.text += static_cast<char16_t>(lo | (hi << 8));
      out.offsets.push_back(i);
    }
    out.offsets.push_back(out.bomSize + (bytes.size() - out.bomSize) / 2 * 2);
  } else if (out.encoding == Encoding::kUtf8 && !IsValidUtf8(bytes)) {
    out.encoding = Encoding::kGb18030;
    DecodeGb18030(bytes, out);
    out.offsets.push_back(bytes.size());
  } else {
    DecodeUtf8(bytes, out.bomSize, out);
    out.offsets.push_back(bytes.size());
  }
  return out;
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

// One line of the file, in code units of DecodedFile::text: [begin, end)
// without its line end.
struct LineSpan {
  size_t begin;
  size_t end;
};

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

std::vector<LineSpan> SplitLines(TextView text) {
  std::vector<LineSpan> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find(u'\n', start);
    size_t stop = nl == TextView::npos ? text.size() : nl;
    size_t end = stop;
    if (end > start && text[end - 1] == u'\r') --end;
    if (nl == TextView::npos) {
      if (start < text.size()) lines.push_back({start, end});
      break;
    }
    lines.push_back({start, end});
    start = nl + 1;
  }
  return lines;
}

// Where a section and a key sit in the file: the first section of that
// name, and within it the first key of that name.
struct Lookup {
  bool sectionFound = false;
  size_t headerLine = 0;
  size_t lastKeyLine = 0;  // last key line of the section, or its header line
  bool keyFound = false;
  size_t keyLine = 0;
  ParsedLine key;
};

Lookup Find(TextView text, const std::vector<LineSpan>& lines, TextView section, TextView key) {
  Lookup r;
  for (size_t i = 0; i < lines.size(); ++i) {
    TextView line = text.substr(lines[i].begin, lines[i].end - lines[i].begin);
    ParsedLine p = ParseLine(line);
    if (!r.sectionFound) {
      if (p.kind == LineKind::kSection && SameName(p.name, section)) {
        r.sectionFound = true;
        r.headerLine = i;
        r.lastKeyLine = i;
      }
      continue;
    }
    if (p.kind == LineKind::kSection) break;
    if (p.kind != LineKind::kKey) continue;
    r.lastKeyLine = i;
    if (!r.keyFound && SameName(p.name, key)) {
      r.keyFound = true;
      r.keyLine = i;
      r.key = p;
    }
  }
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

// Every key of the file, looked up as Find would: the first section of a
// name, within it the first key of a name.
struct CProfile::Index {
  std::unordered_map<Text, std::unordered_map<Text, Text>> sections;

  explicit Index(std::string_view bytes) {
    DecodedFile decoded = Decode(bytes);
    const TextView text = decoded.text;
    std::unordered_map<Text, Text>* current = nullptr;
    for (const LineSpan& l : SplitLines(text)) {
      const TextView line = text.substr(l.begin, l.end - l.begin);
      const ParsedLine p = ParseLine(line);
      if (p.kind == LineKind::kSection) {
        Text name = Folded(p.name);
        // A later section of the same name is never read.
        current = sections.count(name) ? nullptr : &sections[std::move(name)];
      } else if (p.kind == LineKind::kKey && current) {
        current->try_emplace(Folded(p.name), line.substr(p.valueBegin, p.valueEnd - p.valueBegin));
      }
    }
  }

  const Text* Find(TextView section, TextView key) const {
    auto s = sections.find(Folded(TrimView(section)));
    if (s == sections.end()) return nullptr;
    auto k = s->second.find(Folded(TrimView(key)));
    return k == s->second.end() ? nullptr : &k->second;
  }
};

namespace {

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
  m_written.reset();
}

int CProfile::DiskReads() const { return m_nDiskReads; }

const CProfile::Index& CProfile::Loaded() const {
  if (!m_index) {
    std::string bytes;
    if (m_written) {
      bytes = std::move(*m_written);
      m_written.reset();
    } else if (!m_szFile.empty()) {
      ++m_nDiskReads;
      bytes = ReadWholeFile(WriteTargetOf(m_szFile)).value_or(std::string());
    }
    m_index = std::make_unique<Index>(bytes);
  }
  return *m_index;
}

static std::optional<Text> ReadValueOf(const Text* raw) {
  if (!raw) return std::nullopt;
  return Text(StripQuotes(*raw));
}

Text CProfile::GetString(TextView section, TextView key, TextView def, size_t capacity) const {
  std::optional<Text> value = ReadValueOf(Loaded().Find(section, key));
  Text out;
  if (value) {
    out = std::move(*value);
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
  std::optional<Text> value = ReadValueOf(Loaded().Find(section, key));
  if (!value) return def;
  return ParseProfileInt(*value);
}

bool CProfile::WriteString(TextView section, TextView key, TextView value) const {
  section = TrimView(section);
  key = TrimView(key);
  // Names and values that would not read back as the same section, key and
  // value (or would add lines of their own) are refused.
  if (m_szFile.empty() || section.empty() || key.empty() || HasLineBreak(section) ||
      HasLineBreak(key) || HasLineBreak(value) || key.find(u'=') != TextView::npos ||
      key.front() == u'[' || key.front() == u';') {
    return false;
  }

  // A symlinked settings file stays a link: its target is read and written.
  const std::filesystem::path target = WriteTargetOf(m_szFile);

  std::string bytes;
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists) {
    if (!S_ISREG(st.st_mode)) return false;
    // A read-only file stays as it is, like the classic write.
    if (::access(target.c_str(), W_OK) != 0) return false;
    std::optional<std::string> old = ReadWholeFile(target);
    if (!old) return false;  // never replace a file whose contents we cannot keep
    bytes = std::move(*old);
  } else if (errno != ENOENT) {
    return false;
  }

  DecodedFile decoded = Decode(bytes);
  const Encoding enc = decoded.encoding;
  Text eol = u"\n";
  {
    const size_t nl = decoded.text.find(u'\n');
    if (nl != Text::npos) {
      if (nl > 0 && decoded.text[nl - 1] == u'\r') eol = u"\r\n";
    } else if (enc == Encoding::kUtf16Le || enc == Encoding::kUtf16Be) {
      eol = u"\r\n";
    }
  }
  std::vector<LineSpan> lines = SplitLines(decoded.text);
  Lookup r = Find(decoded.text, lines, section, key);

  std::string result;
  if (r.keyFound) {
    const LineSpan& l = lines[r.keyLine];
    const size_t from = decoded.offsets[l.begin + r.key.valueBegin];
    const size_t to = decoded.offsets[l.begin + r.key.valueEnd];
    result = bytes.substr(0, from) + Encode(value, enc) + bytes.substr(to);
  } else if (r.sectionFound) {
    // A new key goes after the section's last key (or its header line).
    const size_t at = decoded.offsets[lines[r.lastKeyLine].end];
    Text added = eol + Text(key) + u"=" + Text(value);
    result = bytes.substr(0, at) + Encode(added, enc) + bytes.substr(at);
  } else {
    Text added;
    if (!decoded.text.empty() && decoded.text.back() != u'\n') added += eol;
    added += u"[" + Text(section) + u"]" + eol + Text(key) + u"=" + Text(value) + eol;
    // Bytes that are not whole code units (an odd last byte) stay at the end.
    const size_t at = decoded.offsets.back();
    result = bytes.substr(0, at) + Encode(added, enc) + bytes.substr(at);
  }

  if (!(exists && result == bytes) && !WriteFileAtomically(target, result)) return false;
  // What is kept in memory follows the file as this write left it.
  m_index.reset();
  m_written = std::move(result);
  return true;
}

Text DecodeProfileBytes(std::string_view bytes) { return Decode(bytes).text; }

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
