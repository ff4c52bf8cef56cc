/*
 * Takes a table from raw bytes to a finished word file in three stages. DecodeTable turns the
 * bytes into UTF-8, one of three row readers (chosen by DetectKind or by the caller) splits that
 * text and hands each row to a callback, and WordFileBuilder writes the rows as UTF-16LE lines.
 * OpenTable runs the first two stages for a preview and keeps the decoded text in the Table;
 * BuildTableWordFile then walks that same text again in full. A callback's false stops a reader
 * without being an error, so a caller that stops early has to remember why. Messages are mostly
 * fragments without a subject ("is empty"), for the caller to put after a name.
 */
#include "import/table_reader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <utility>

#include "core/codec.h"
#include "core/encoding.h"
#include "core/files.h"
#include "words/progress.h"
#include "words/word_entry.h"

namespace velmarind::import {

// ---- rows -------------------------------------------------------------------

bool ForEachCsvRow(std::string_view s, const RowFn& each, std::string& error) {
  // One pass over the bytes with two flags: quoted while between the quotes, fieldWasQuoted from
  // the opening quote until the field ends. line counts every line end, while rowLine stays at the
  // line where the row began, since a quoted field can span several.
  Row row;
  std::string field;
  bool quoted = false;
  bool fieldWasQuoted = false;
  size_t line = 1;
  size_t rowLine = 1;
  size_t i = 0;
  bool go = true;
  // Hands over the row and starts an empty one. The callback may change the row, as it is cleared
  // afterwards; field is cleared too, because a moved-from string has no promised content.
  auto endRow = [&]() {
    row.push_back(std::move(field));
    field.clear();
    fieldWasQuoted = false;
    go = each(row, rowLine);
    row.clear();
  };
  while (i < s.size() && go) {
    const char c = s[i];
    if (quoted) {
      if (c == '"') {
        // The doubled quote is tested before the closing one: "a""b" reads as a"b, and only a
        // quote with no second one behind it ends the quoted part.
        if (i + 1 < s.size() && s[i + 1] == '"') {
          field += '"';
          i += 2;
          continue;
        }
        quoted = false;
        ++i;
        continue;
      }
      // A line end inside quotes: LF, CR LF or a lone CR each count once.
      if (c == '\n' || (c == '\r' && (i + 1 >= s.size() || s[i + 1] != '\n'))) ++line;
      // The line end itself stays in the field as it stands, CR LF included.
      field += c;
      ++i;
      continue;
    }
    // A quote opens a quoted field only as its first byte. In a"b the field already holds an a, so
    // the quote falls through to the plain run below and stays as text.
    if (c == '"' && field.empty() && !fieldWasQuoted) {
      quoted = true;
      fieldWasQuoted = true;
      ++i;
      continue;
    }
    if (c == ',') {
      row.push_back(std::move(field));
      field.clear();
      fieldWasQuoted = false;
      ++i;
      continue;
    }
    // Only the CR is dropped here; the LF after it ends the row in the next turn, so CR LF gives
    // one row and counts as one line.
    if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
      ++i;
      continue;
    }
    if (c == '\n' || c == '\r') {  // a lone CR ends a row too
      endRow();
      ++line;
      rowLine = line;
      ++i;
      continue;
    }
    // Separators and line ends were handled above, so whatever arrives here after a closing quote
    // is stray text: "a",b passes, "a"b and "a" ,b do not.
    if (fieldWasQuoted) {
      error = "line " + std::to_string(line) + ": text after a closing quote";
      return false;
    }
    // The plain run up to the next special byte, at once.
    const size_t end = std::min(s.find_first_of(",\r\n\"", i + 1), s.size());
    // The search began one byte further on, so at least one byte is taken and the loop moves
    // forward even when s[i] is a quote.
    field.append(s.substr(i, end - i));
    i = end;
  }
  // The callback asked to stop: that is success, and the rest of the input stays unchecked.
  if (!go) return true;
  // The row's first line is reported, since line has by now run on to the end of the input.
  if (quoted) {
    error = "line " + std::to_string(rowLine) + ": quoted field never closed";
    return false;
  }
  // A last row without a line end. "a," still gives two fields, the second empty, and a lone ""
  // gives one empty field, which only fieldWasQuoted can tell from no row at all. Input that ends
  // in a line end adds no extra row.
  if (!field.empty() || !row.empty() || fieldWasQuoted) endRow();
  return true;
}

namespace {

// The length of the line end at p (LF, CR LF or a lone CR), 0 when none.
size_t LineEndAt(std::string_view s, size_t p) {
  if (p >= s.size()) return 0;
  if (s[p] == '\n') return 1;
  if (s[p] == '\r') return p + 1 < s.size() && s[p + 1] == '\n' ? 2 : 1;
  return 0;
}

// A TSV field that starts with a quote at s[i], read as spreadsheet
// programs write one: up to the lone closing quote, "" as one quote, TABs
// and line breaks inside. Only when that quote ends the field (a TAB, a
// line end or the end of the input follows) is the field quoted; then i
// moves past it and lines counts the line ends inside.
bool QuotedTsvField(std::string_view s, size_t& i, size_t& lines, std::string& field) {
  field.clear();
  size_t inner = 0;
  for (size_t j = i + 1; j < s.size();) {
    if (s[j] == '"') {
      if (j + 1 < s.size() && s[j + 1] == '"') {
        field += '"';
        j += 2;
        continue;
      }
      ++j;
      // Failing leaves i and lines untouched, so the caller can read the same field again as plain
      // text: "a"b is kept with its quotes. That is also why the line ends are counted in inner
      // and added only on success.
      if (j < s.size() && s[j] != '\t' && LineEndAt(s, j) == 0) return false;
      i = j;
      lines += inner;
      return true;
    }
    if (const size_t n = LineEndAt(s, j)) {
      ++inner;
      field.append(s.substr(j, n));
      j += n;
      continue;
    }
    // TAB is not among the stops, so it stays in the field. s[j] is none of the three either, so
    // end lies past j and the loop moves on.
    const size_t end = std::min(s.find_first_of("\"\r\n", j), s.size());
    field.append(s.substr(j, end - j));
    j = end;
  }
  return false;  // never closed
}

// Sets row to n fields, keeping the strings' buffers of the row before.
void Resize(Row& row, size_t n) {
  // Only ever grows the row. Fields left from a longer row before it stay until ForEachTsvRow cuts
  // them off with row.resize(n).
  if (row.size() < n) row.resize(n);
}

}  // namespace

void ForEachTsvRow(std::string_view s, const RowFn& each) {
  size_t i = 0;
  size_t line = 1;
  Row row;
  std::string quoted;
  while (i < s.size()) {
    size_t n = 0;
    // Kept before the fields are read, as QuotedTsvField moves line past the breaks inside a
    // field.
    const size_t rowLine = line;
    for (;;) {
      Resize(row, n + 1);
      std::string& field = row[n++];
      // s[i] is in range each time: the outer loop checks i for the first field, and the TAB
      // branch below goes on only while input is left.
      if (s[i] == '"' && QuotedTsvField(s, i, line, quoted)) {
        field.swap(quoted);
      } else {
        // Unquoted, or a quote that does not close the field: the text as it
        // stands, up to the next TAB or line end.
        size_t end = s.find_first_of("\t\r\n", i);
        if (end == std::string_view::npos) end = s.size();
        field.assign(s.substr(i, end - i));
        i = end;
      }
      if (i < s.size() && s[i] == '\t') {
        ++i;
        if (i < s.size()) continue;
        Resize(row, n + 1);
        // Cleared because the slot may still hold text of the row before. "a\t" at the end of the
        // input gives two fields, a and an empty one.
        row[n++].clear();  // a TAB at the very end: one more, empty field
      }
      break;
    }
    // Cuts the row to the fields read this time, before the callback sees it.
    row.resize(n);
    if (!each(row, rowLine)) return;
    if (i >= s.size()) break;
    // Both ways of reading a field stop at a TAB, a line end or the end of the input, and the
    // other two are dealt with by now, so this moves by one or two bytes.
    i += LineEndAt(s, i);
    ++line;
  }
}

void ForEachPlainRow(std::string_view s, const RowFn& each) {
  static constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";
  size_t i = 0;
  size_t line = 1;
  Row row;
  while (i < s.size()) {
    size_t end = s.find_first_of("\r\n", i);
    if (end == std::string_view::npos) end = s.size();
    const std::string_view text = s.substr(i, end - i);
    row.clear();
    size_t start = 0;
    // Walks byte by byte. The ideographic space starts with a UTF-8 lead byte, so in valid text it
    // cannot match in the middle of another character. A gap at the start of the line makes an
    // empty first field: "  apple" gives an empty field and apple.
    for (size_t k = 0; k < text.size();) {
      size_t gap = 0;
      if (text.compare(k, kIdeographicSpace.size(), kIdeographicSpace) == 0) {
        gap = kIdeographicSpace.size();
      } else if (text[k] == ' ' && k + 1 < text.size() && text[k + 1] == ' ') {
        gap = 2;
      }
      if (gap == 0) {
        ++k;
        continue;
      }
      row.emplace_back(text.substr(start, k - start));
      k += gap;
      // The rest of the run of blanks belongs to the gap.
      while (k < text.size() &&
             (text[k] == ' ' || text.compare(k, kIdeographicSpace.size(), kIdeographicSpace) == 0)) {
        // Without this, three spaces would leave one at the front of the next field, and four
        // would make an empty field between the two.
        k += text[k] == ' ' ? 1 : kIdeographicSpace.size();
      }
      start = k;
    }
    // Added even when empty, so an empty line still reaches the callback as a row of one empty
    // field and a gap at the end of a line adds an empty last field.
    row.emplace_back(text.substr(start));
    if (!each(row, line)) return;
    if (end >= s.size()) break;
    i = end + LineEndAt(s, end);
    ++line;
  }
}

// Appends to rows and lineOfRow without clearing them, one entry in each per row, so their indexes
// match when they start out equally long. After a quote error the rows before it remain in both.
bool ParseCsv(std::string_view s, std::vector<Row>& rows, std::vector<size_t>& lineOfRow, std::string& error) {
  return ForEachCsvRow(
      s,
      [&](Row& row, size_t line) {
        rows.push_back(row);
        lineOfRow.push_back(line);
        return true;
      },
      error);
}

void ParseTsv(std::string_view s, std::vector<Row>& rows, std::vector<size_t>& lineOfRow) {
  ForEachTsvRow(s, [&](Row& row, size_t line) {
    rows.push_back(row);
    lineOfRow.push_back(line);
    return true;
  });
}

// ---- kinds ------------------------------------------------------------------

const char* KindName(TableKind kind) {
  switch (kind) {
    case TableKind::kCsv: return "CSV";
    case TableKind::kPlain: return "plain text";
    case TableKind::kTsv: break;
  }
  return "TSV";
}

namespace {

std::string LowerAscii(std::string s) {
  // The cast matters: tolower is undefined for a negative char, which UTF-8 bytes above 0x7F are
  // where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

TableKind DetectKind(std::string_view utf8, const std::filesystem::path& name) {
  const std::string ext = LowerAscii(name.extension().string());
  if (ext == ".csv") return TableKind::kCsv;
  if (ext == ".tsv" || ext == ".tab") return TableKind::kTsv;
  // A sample is enough: at most 64 KiB and 200 lines that are not blank.
  const std::string_view head = utf8.substr(0, 64 << 10);
  size_t lines = 0, tabs = 0;
  std::map<size_t, size_t> commaCounts;
  for (size_t i = 0; i < head.size() && lines < 200;) {
    size_t end = head.find_first_of("\r\n", i);
    if (end == std::string_view::npos) end = head.size();
    const std::string_view l = head.substr(i, end - i);
    // Steps over one byte only. Of a CR LF the LF then looks like an empty line, which the blank
    // test drops, so it does not weigh in the counts.
    i = end + 1;
    if (l.find_first_not_of(" \t") == std::string_view::npos) continue;
    ++lines;
    if (l.find('\t') != std::string_view::npos) ++tabs;
    // Maps a number of commas to how many lines hold just that many; commas inside quotes count as
    // well.
    ++commaCounts[static_cast<size_t>(std::count(l.begin(), l.end(), ','))];
  }
  // With 5 lines, 3 holding a TAB are enough (6 >= 5) and 2 are not (4 < 5). A text with no line
  // to judge is taken as TSV.
  if (lines == 0 || tabs * 2 >= lines) return TableKind::kTsv;
  for (const auto& [commas, count] : commaCounts) {
    // Four fifths of the lines must agree on one comma count above zero: 8 of 10 pass (40 >= 40),
    // 7 do not. Two counts cannot both reach that share, so the order of the map does not matter.
    if (commas > 0 && count * 5 >= lines * 4) return TableKind::kCsv;
  }
  return TableKind::kPlain;
}

// ---- encodings --------------------------------------------------------------

std::string DecodedText::Description() const {
  std::string d = encoding;
  if (byteOrderMark) d += " (byte-order mark)";
  if (guessedUtf16) d += " (no byte-order mark)";
  return d;
}

namespace {

size_t LineAt(std::string_view utf8, size_t offset) {
  offset = std::min(offset, utf8.size());
  return 1 + static_cast<size_t>(std::count(utf8.begin(), utf8.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// The line of the first U+FFFD a conversion wrote.
size_t FirstReplacementLine(std::string_view utf8) {
  const size_t at = utf8.find("\xEF\xBF\xBD");
  return at == std::string_view::npos ? 0 : LineAt(utf8, at);
}

// The iconv name of what a user may type: utf8, UTF-16, gbk, cp936 ...
std::string IconvNameFor(std::string_view given, size_t* unit) {
  // Compared without case, hyphens and underscores, so UTF-8, utf_8 and utf8 are one name. A name
  // not listed goes on exactly as typed, with a unit of one byte.
  std::string n = LowerAscii(std::string(given));
  n.erase(std::remove(n.begin(), n.end(), '-'), n.end());
  n.erase(std::remove(n.begin(), n.end(), '_'), n.end());
  *unit = 1;
  if (n == "utf8") return "UTF-8";
  if (n == "utf16le" || n == "utf16" || n == "unicode") {
    *unit = 2;
    return "UTF-16LE";
  }
  if (n == "utf16be") {
    *unit = 2;
    return "UTF-16BE";
  }
  // GB18030 extends GBK and GB2312, so the one decoder reads them all.
  if (n == "gbk" || n == "gb2312" || n == "cp936" || n == "gb18030" || n == "ansi") return "GB18030";
  return std::string(given);
}

bool Convert(std::string bytes, const std::string& from, size_t unit, size_t skip, DecodedText& out,
             std::string& error) {
  // UTF-8 is moved, not converted, and not checked either: DecodeTable looks at its validity
  // itself, before or after this call.
  if (from == "UTF-8") {
    bytes.erase(0, skip);
    out.utf8 = std::move(bytes);
    return true;
  }
  std::string utf8;
  size_t replaced = 0;
  if (!ConvertToUtf8(std::string_view(bytes).substr(skip), from.c_str(), unit, utf8, &replaced, nullptr)) {
    error = "the encoding '" + from + "' is not known (try utf-8, utf-16le, utf-16be, gbk, big5 or shift_jis)";
    return false;
  }
  out.replaced = replaced;
  if (replaced > 0) out.firstBadLine = FirstReplacementLine(utf8);
  out.utf8 = std::move(utf8);
  return true;
}

}  // namespace

bool DecodeTable(std::string bytes, std::string_view forcedEncoding, DecodedText& out, std::string& error) {
  out = DecodedText();
  if (!forcedEncoding.empty()) {
    size_t unit = 1;
    out.encoding = IconvNameFor(forcedEncoding, &unit);
    // A byte-order mark of the encoding given is no text.
    size_t skip = 0;
    // A view of bytes, so it is used only before the moves below. Only the mark that fits the
    // encoding given is skipped; other leading bytes are decoded as text.
    const std::string_view b = bytes;
    if ((out.encoding == "UTF-8" && b.substr(0, 3) == "\xEF\xBB\xBF") ||
        (out.encoding == "UTF-16LE" && b.substr(0, 2) == "\xFF\xFE") ||
        (out.encoding == "UTF-16BE" && b.substr(0, 2) == "\xFE\xFF")) {
      skip = out.encoding == "UTF-8" ? 3 : 2;
      out.byteOrderMark = true;
    }
    if (out.encoding == "UTF-8") {
      if (!Convert(std::move(bytes), "UTF-8", 1, skip, out, error)) return false;
      if (!IsValidUtf8(out.utf8)) {
        // Forced: read it anyway, each stray part one U+FFFD.
        Text t = FromUtf8(out.utf8);
        out.utf8 = ToUtf8(t);
        out.replaced = static_cast<size_t>(std::count(t.begin(), t.end(), u'\uFFFD'));
        out.firstBadLine = FirstReplacementLine(out.utf8);
      }
      return true;
    }
    return Convert(std::move(bytes), out.encoding, unit, skip, out, error);
  }
  size_t bom = 0;
  // Receives the length of the byte-order mark, 0 when there is none; Convert later skips that
  // many bytes.
  const TextEncoding detected = DetectTextEncoding(bytes, &bom);
  out.encoding = IconvName(detected);
  out.byteOrderMark = bom > 0;
  const bool utf16 = detected == TextEncoding::kUtf16Le || detected == TextEncoding::kUtf16Be;
  out.guessedUtf16 = utf16 && bom == 0;
  // UTF-16 is left out of the test because its ASCII characters carry a zero byte each. In the
  // other encodings a zero byte marks data that cannot be a list.
  if (!utf16 && std::string_view(bytes).find('\0') != std::string_view::npos) {
    error = "holds zero bytes: it is no text, or UTF-16 without a byte-order mark whose byte order cannot be "
            "told; save it again as \"Unicode text\" or UTF-8, or give the encoding (utf-16le or utf-16be)";
    return false;
  }
  if (detected == TextEncoding::kUtf8 && !IsValidUtf8(bytes)) {
    size_t at = 0;
    // Walks to the first malformed sequence, just to name its line in the message.
    while (at < bytes.size()) {
      const Utf8Step step = DecodeUtf8Step(bytes, at);
      if (!step.wellFormed) break;
      at += step.length;
    }
    error = "is not valid UTF-8 (line " + std::to_string(LineAt(bytes, at)) +
            ") and does not read as GBK/GB18030 either; save it as UTF-8, or give its encoding (for example "
            "gbk, big5, shift_jis or windows-1252)";
    return false;
  }
  return Convert(std::move(bytes), out.encoding, utf16 ? 2 : 1, bom, out, error);
}

// ---- header -----------------------------------------------------------------

int ColumnMap::*ColumnOfName(std::string_view name) {
  // Pairs a spelling with a pointer to the ColumnMap member it stands for, so RecognizeHeader can
  // set the member without a switch.
  struct Name {
    const char* text;
    int ColumnMap::*column;
  };
  // Latin spellings must be in lower case here, since the key is lowered before the comparison.
  // The whole name has to match: "word" is found, "word list" is not.
  static const Name kNames[] = {
      {"序号", &ColumnMap::number},     {"编号", &ColumnMap::number},   {"no", &ColumnMap::number},
      {"no.", &ColumnMap::number},      {"#", &ColumnMap::number},      {"id", &ColumnMap::number},
      {"number", &ColumnMap::number},   {"单词", &ColumnMap::word},     {"词", &ColumnMap::word},
      {"词语", &ColumnMap::word},       {"生词", &ColumnMap::word},     {"词汇", &ColumnMap::word},
      {"日文", &ColumnMap::word},       {"英文", &ColumnMap::word},     {"外语", &ColumnMap::word},
      {"word", &ColumnMap::word},       {"words", &ColumnMap::word},    {"term", &ColumnMap::word},
      {"front", &ColumnMap::word},      {"vocabulary", &ColumnMap::word}, {"expression", &ColumnMap::word},
      {"读音", &ColumnMap::reading},    {"发音", &ColumnMap::reading},  {"音标", &ColumnMap::reading},
      {"假名", &ColumnMap::reading},    {"读法", &ColumnMap::reading},  {"注音", &ColumnMap::reading},
      {"reading", &ColumnMap::reading}, {"pronunciation", &ColumnMap::reading}, {"kana", &ColumnMap::reading},
      {"phonetic", &ColumnMap::reading}, {"ipa", &ColumnMap::reading},
      {"释义", &ColumnMap::note},       {"意思", &ColumnMap::note},     {"词义", &ColumnMap::note},
      {"中文", &ColumnMap::note},       {"解释", &ColumnMap::note},     {"含义", &ColumnMap::note},
      {"备注", &ColumnMap::note},       {"翻译", &ColumnMap::note},     {"meaning", &ColumnMap::note},
      {"translation", &ColumnMap::note}, {"definition", &ColumnMap::note}, {"note", &ColumnMap::note},
      {"back", &ColumnMap::note},       {"english", &ColumnMap::note},  {"chinese", &ColumnMap::note},
      {"正面", &ColumnMap::word},       {"背面", &ColumnMap::note},     {"text", &ColumnMap::word},
      {"kanji", &ColumnMap::word},      {"furigana", &ColumnMap::reading}, {"pinyin", &ColumnMap::reading},
      {"拼音", &ColumnMap::reading},       {"词性", &ColumnMap::pos},      {"pos", &ColumnMap::pos},
      {"part of speech", &ColumnMap::pos},
  };
  const std::string key = LowerAscii(ToUtf8(Trim(FromUtf8(name))));
  for (const Name& n : kNames) {
    if (key == n.text) return n.column;
  }
  return nullptr;
}

std::optional<ColumnMap> RecognizeHeader(const Row& row) {
  // All zeros on purpose: a default ColumnMap already claims columns 1 to 4. {"Word", "",
  // "Meaning"} ends as word 1, note 3 and the rest 0.
  ColumnMap map{0, 0, 0, 0, 0};
  bool any = false;
  for (size_t i = 0; i < row.size(); ++i) {
    if (TrimView(FromUtf8(row[i])).empty()) continue;
    int ColumnMap::*column = ColumnOfName(row[i]);
    if (column == nullptr) return std::nullopt;
    // When two fields name the same column, the first one keeps it.
    if (map.*column == 0) map.*column = static_cast<int>(i + 1);
    any = true;
  }
  // A word column is required: a row of just "id" and "meaning" is not taken as a header.
  if (!any || map.word == 0) return std::nullopt;
  return map;
}

// ---- files ------------------------------------------------------------------

bool OpenTable(const std::filesystem::path& path, std::string_view forcedEncoding, std::optional<TableKind> kind,
               size_t previewRows, Table& out, std::string& error) {
  out = Table();
  uint64_t size = 0;
  // Asks for one byte more than the limit, so the read stays bounded however large the file is;
  // the refusal below goes by size.
  std::optional<std::string> bytes = ReadFileHead(path, kMaxTableBytes + 1, &size);
  if (!bytes) {
    error = "cannot read it";
    return false;
  }
  if (size > kMaxTableBytes) {
    error = "is " + std::to_string(size >> 20) + " MiB; the largest list read is " +
            std::to_string(kMaxTableBytes >> 20) + " MiB: split it into several levels";
    return false;
  }
  if (bytes->empty()) {
    error = "is empty";
    return false;
  }
  // Has to come before DetectKind and the row readers, which search for single ASCII bytes and so
  // need UTF-8.
  if (!DecodeTable(std::move(*bytes), forcedEncoding, out.text, error)) return false;
  out.kind = kind ? *kind : DetectKind(out.text.utf8, path);
  bool first = true;
  std::string parseError;
  const bool ok = ForEachTableRow(
      out,
      [&](Row& row, size_t) {
        // Only the very first row is tried, even if it is blank, because skipFirst in
        // BuildTableWordFile drops that same row. Blank rows are left out of the preview only
        // after this.
        if (first) out.header = RecognizeHeader(row);
        first = false;
        bool blank = true;
        for (const std::string& f : row) blank = blank && TrimView(FromUtf8(f)).empty();
        if (blank) return true;
        out.preview.push_back(row);
        out.columns = std::max(out.columns, row.size());
        return out.preview.size() < previewRows;
      },
      parseError);
  // A quote error past the preview is told when the rows are read in full.
  if (!ok && out.preview.size() < previewRows) {
    error = parseError;
    return false;
  }
  return true;
}

// Only CSV can fail; for the other two kinds error is left as it was.
bool ForEachTableRow(const Table& table, const RowFn& each, std::string& error) {
  switch (table.kind) {
    case TableKind::kCsv: return ForEachCsvRow(table.text.utf8, each, error);
    case TableKind::kPlain: ForEachPlainRow(table.text.utf8, each); return true;
    case TableKind::kTsv: break;
  }
  ForEachTsvRow(table.text.utf8, each);
  return true;
}

// ---- word files -------------------------------------------------------------

std::string EntryNumberWarning(int32_t number) {
  if (number > kMaxFlagCount) {
    return "number " + std::to_string(number) + " is above " + std::to_string(kMaxFlagCount) +
           ": the entry can never be saved as mastered";
  }
  if (number > kLargeEntryNumber) {
    // There is one flag for each number from 0 up, so n needs n + 1 of them: 1000 gives 4004
    // bytes. The cast comes before the addition so that the sum is done in 64 bits.
    const uint64_t bytes = 4ull * (static_cast<uint64_t>(number) + 1);
    return "number " + std::to_string(number) + " makes the progress file " + std::to_string(bytes) +
           " bytes long at its first click (one 4-byte flag per number up to it)";
  }
  return {};
}

namespace {

constexpr size_t kMaxWarnings = 50;
constexpr size_t kPieceBytes = 1 << 20;

// Low byte first, as UTF-16LE wants it: U+5355 is written as 55 53.
void AppendUnit(std::string& bytes, char16_t c) {
  bytes += static_cast<char>(c & 0xFF);
  bytes += static_cast<char>(c >> 8);
}

void AppendAscii(std::string& bytes, std::string_view s) {
  for (char c : s) AppendUnit(bytes, static_cast<char16_t>(static_cast<unsigned char>(c)));
}

// Only ASCII blanks are looked for, so no field has to be converted for this test. A row with no
// fields is blank too.
bool BlankRow(const Row& row) {
  for (const std::string& f : row) {
    for (char c : f) {
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    }
  }
  return true;
}

}  // namespace

WordFileBuilder::WordFileBuilder(ColumnMap map, std::string source, size_t expectedBytes)
    : m_map(map), m_source(std::move(source)) {
  m_bytes.reserve(expectedBytes + 2);
  // The byte-order mark is the first content, so it heads the first piece when a sink is used.
  // Assigning after reserve keeps the space reserved.
  m_bytes = "\xFF\xFE";
}

void WordFileBuilder::SendTo(std::function<bool(std::string_view)> sink) {
  m_sink = std::move(sink);
  m_bytes.shrink_to_fit();
  // The extra 4096 bytes leave room for the row that carries the buffer past the piece size, as
  // Flush looks only after a whole row.
  m_bytes.reserve(kPieceBytes + 4096);
}

void WordFileBuilder::Flush(bool all) {
  // Does nothing without a sink, so the bytes simply gather in m_bytes. Once the sink has failed
  // it is not called again.
  if (!m_sink || m_sinkFailed || (!all && m_bytes.size() < kPieceBytes)) return;
  if (!m_sink(m_bytes)) m_sinkFailed = true;
  m_bytes.clear();
}

void WordFileBuilder::Warn(size_t line, const std::string& what) {
  if (m_warnings.size() < kMaxWarnings) {
    m_warnings.push_back(m_source + " line " + std::to_string(line) + ": " + what);
  } else if (m_warnings.size() == kMaxWarnings) {
    // Runs once: this line brings the count to 51, after which neither branch applies, so a bad
    // file of any length keeps a short list.
    m_warnings.push_back("further warnings are not shown");
  }
}

// Appends the field's text with no TAB or line break left in it.
void WordFileBuilder::AppendField(const Row& row, int column, Text* kept) {
  m_field.clear();
  // Column 0 (none) and a column past the end of a short row both give empty text. Columns count
  // from 1, hence the - 1 below.
  if (column > 0 && static_cast<size_t>(column) <= row.size()) {
    m_field = FromUtf8(row[static_cast<size_t>(column) - 1]);
    for (char16_t& c : m_field) {
      if (c == u'\t' || c == u'\n' || c == u'\r') c = u' ';
      if (c == 0) m_nul = true;
    }
  }
  // Trimmed after the replacement, so a line break at either end, now a space, goes too. t points
  // into m_field, which must not change until the text has been copied.
  const TextView t = TrimView(m_field);
  for (char16_t c : t) AppendUnit(m_bytes, c);
  if (kept != nullptr) kept->assign(t);
}

void WordFileBuilder::Add(const Row& row, size_t line) {
  if (BlankRow(row)) return;
  // Counted after the blank test, so blank rows use up no number. As the first entry, a row of
  // apple, an empty reading, 苹果 and n. with the map {0, 1, 2, 3, 4} becomes 1, apple, nothing, 苹果
  // and n., separated by TABs.
  ++m_count;
  if (m_map.number > 0) {
    Text number;
    // The number is written as it was typed even when it is unusable; the row is kept and only a
    // warning tells of it.
    AppendField(row, m_map.number, &number);
    const int32_t value = ParseDecimalInt(number);
    if (value <= 0) {
      Warn(line, "number '" + ToUtf8(number) + "' is not a positive number; the entry can never be mastered");
    } else if (const std::string w = EntryNumberWarning(value); !w.empty()) {
      Warn(line, w);
    }
  } else {
    AppendAscii(m_bytes, std::to_string(m_count));
    // Numbered in order: only the row that crosses a bound is worth a word.
    if (m_count == static_cast<size_t>(kLargeEntryNumber) + 1 || m_count == static_cast<size_t>(kMaxFlagCount) + 1) {
      Warn(line, EntryNumberWarning(static_cast<int32_t>(m_count)));
    }
  }
  AppendUnit(m_bytes, u'\t');
  // Comparing the size before and after shows whether anything was left of the word once trimmed.
  // Such an entry is still written.
  const size_t wordAt = m_bytes.size();
  AppendField(row, m_map.word);
  if (m_bytes.size() == wordAt) Warn(line, "empty word");
  AppendUnit(m_bytes, u'\t');
  AppendField(row, m_map.reading);
  AppendUnit(m_bytes, u'\t');
  AppendField(row, m_map.note);
  // The fifth field exists only when a column is mapped to it; without one, each line has four
  // fields.
  if (m_map.pos > 0) {
    AppendUnit(m_bytes, u'\t');
    Text pos;
    AppendField(row, m_map.pos, &pos);
    // Only counted: the full text is already in the file, and Finish sums these up in one warning.
    if (pos.size() > kPosUnits) ++m_longPos;
  }
  AppendUnit(m_bytes, u'\n');
  // Called after the line feed, so each piece ends with a whole entry.
  Flush(false);
}

bool WordFileBuilder::Finish(std::string& bytes, std::string& error) {
  // Tested only here, when a sink may already have taken earlier pieces: after a failure the
  // caller must not use what it has received.
  if (m_nul) {
    error = "holds a NUL character, which would end the word file early";
    return false;
  }
  if (m_longPos > 0) {
    m_warnings.push_back(std::to_string(m_longPos) + " part-of-speech fields are longer than " +
                         std::to_string(kPosUnits) + " characters; the program shows their first " +
                         std::to_string(kPosUnits));
  }
  Flush(true);
  if (m_sinkFailed) {
    error = "cannot be written";
    return false;
  }
  // With a sink, Flush has just emptied m_bytes, so bytes comes back empty; without one, it gets
  // the whole file.
  bytes = std::move(m_bytes);
  m_bytes.clear();
  return true;
}

bool WordFileBuilder::Finish(std::string& bytes, size_t& entries, std::vector<std::string>& warnings,
                             std::string& error, const char* what) {
  if (!Finish(bytes, error)) return false;
  // Copied before the count is judged, so the warnings reach the caller even when there are no
  // entries.
  warnings = m_warnings;
  entries = m_count;
  if (entries == 0) {
    error = std::string("holds no ") + what + " to import";
    return false;
  }
  return true;
}

bool BuildTableWordFile(Table& table, ColumnMap map, bool skipFirst, const std::string& source, std::string& bytes,
                        size_t& entries, std::vector<std::string>& warnings, std::string& error,
                        std::function<bool(std::string_view)> sink) {
  // Twice the UTF-8 size suits ASCII text, where each byte becomes two; it is only a reservation.
  // With a sink the whole file is never held, so nothing is reserved for it.
  WordFileBuilder builder(map, source, sink ? 0 : table.text.utf8.size() * 2);
  if (sink) builder.SendTo(std::move(sink));
  bool first = true;
  size_t rows = 0;
  bool tooMany = false;
  const bool ok = ForEachTableRow(
      table,
      [&](Row& row, size_t line) {
        // exchange clears first on the first row whatever skipFirst says, so at most one row is
        // dropped.
        if (std::exchange(first, false) && skipFirst) return true;
        // The limit holds only when the builder numbers the rows itself; with a number column, the
        // numbers in the file decide, and Add warns about them one by one.
        if (++rows > static_cast<size_t>(kMaxFlagCount) && map.number == 0) {
          tooMany = true;
          return false;
        }
        builder.Add(row, line);
        return true;
      },
      error);
  // Only a CSV quote error ends here. Stopping for too many rows leaves ok true, which is why
  // tooMany is kept apart.
  if (!ok) return false;
  if (tooMany) {
    error = "has more than " + std::to_string(kMaxFlagCount) +
            " rows, more than a level can save as mastered: split it into several levels";
    return false;
  }
  return builder.Finish(bytes, entries, warnings, error, "rows");
}

}  // namespace velmarind::import
