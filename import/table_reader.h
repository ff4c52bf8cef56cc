// One reader of the tables a user brings: a spreadsheet's text export or a
// plain list, in any encoding Chinese Windows and its programs write (UTF-8
// with or without a byte-order mark, UTF-16 in either byte order, GB18030
// and its GBK subset, or any encoding iconv knows by name), as TSV, CSV or
// plain text. velmarind-words and the import window both read through it,
// and both turn rows into a word file with WordFileBuilder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"

namespace velmarind::import {

using Row = std::vector<std::string>;  // UTF-8 fields
// Called for each row with the input line it starts on (from 1); false
// stops the reading.
using RowFn = std::function<bool(Row& row, size_t line)>;

// RFC 4180: fields may be quoted; "" inside quotes is one quote; quoted
// fields may hold commas, TABs and line breaks. Rows end at LF, CR LF or a
// lone CR (old spreadsheet exports). False with a message on a quote error.
bool ForEachCsvRow(std::string_view s, const RowFn& each, std::string& error);
// Rows end at LF, CR LF or a lone CR; fields are separated by TAB. A field
// may be quoted as spreadsheet programs write them: it starts with '"' and
// ends with a lone '"' right before a TAB, a line end or the end of the
// input; "" inside is one quote, and TABs and line breaks inside belong to
// the field. A field that only starts with a quote (5" disk, or "a"b) is
// kept as it stands.
void ForEachTsvRow(std::string_view s, const RowFn& each);
// Plain text: each line is a row; its fields are separated by runs of two
// or more spaces or by an ideographic space (U+3000), so "apple  苹果"
// is a word and its meaning while "look up" stays one field.
void ForEachPlainRow(std::string_view s, const RowFn& each);

// All rows at once (for small inputs and the tests).
bool ParseCsv(std::string_view s, std::vector<Row>& rows, std::vector<size_t>& lineOfRow, std::string& error);
void ParseTsv(std::string_view s, std::vector<Row>& rows, std::vector<size_t>& lineOfRow);

enum class TableKind { kTsv, kCsv, kPlain };
// "TSV", "CSV", "plain text".
const char* KindName(TableKind kind);
// The kind a file holds: .csv is CSV and .tsv or .tab TSV; any other name
// by its first lines: TSV when half of them hold a TAB, CSV when most hold
// the same number of commas, else plain text.
TableKind DetectKind(std::string_view utf8, const std::filesystem::path& name);

// The largest table read: bigger ones are refused, never half read.
constexpr uint64_t kMaxTableBytes = 256ull << 20;

// A file's text as UTF-8 and how it was read.
struct DecodedText {
  std::string utf8;
  std::string encoding;   // "UTF-8", "UTF-16LE", "GB18030", or the name given
  bool byteOrderMark = false;
  bool guessedUtf16 = false;  // UTF-16 without a byte-order mark, told by its zero bytes
  size_t replaced = 0;        // parts that could not be read, each now U+FFFD
  size_t firstBadLine = 0;    // the line of the first of them
  // A short description for the user: "UTF-16LE (byte-order mark)".
  std::string Description() const;
};

// Decodes a file's bytes (taken over: UTF-8 input is used in place). A
// forced encoding (an iconv name, "utf-8", "gbk" ...) replaces the detection.
// False with a message that says what to do when the bytes are no text the
// reader can tell: UTF-16 without a mark it cannot tell apart, UTF-8 with
// stray bytes that is not GB18030 either, an encoding iconv does not know.
bool DecodeTable(std::string bytes, std::string_view forcedEncoding, DecodedText& out, std::string& error);

// Which column holds what: 1-based, 0 for none.
struct ColumnMap {
  int number = 0;
  int word = 1;
  int reading = 2;
  int note = 3;
  int pos = 4;
  bool operator==(const ColumnMap&) const = default;
};
// The column a header or a deck's field name names (case and blanks at the
// ends aside), nullptr when none.
int ColumnMap::*ColumnOfName(std::string_view name);
// The columns a header row names (序号, 单词, 读音, 释义, 词性, word, reading,
// meaning, ...), when the row is one: at least one field names a column and
// every non-empty field names one (a header has no other text).
std::optional<ColumnMap> RecognizeHeader(const Row& row);

// A table file read: its text, its kind, a recognised header and its first
// rows.
struct Table {
  DecodedText text;
  TableKind kind = TableKind::kTsv;
  std::optional<ColumnMap> header;  // the first row is a header naming these columns
  std::vector<Row> preview;         // the first rows, header included
  size_t columns = 0;               // the most fields of a row in the preview
};
// Reads path (at most kMaxTableBytes), decodes it, tells its kind (or takes
// kind) and keeps the first previewRows rows. False with a message.
bool OpenTable(const std::filesystem::path& path, std::string_view forcedEncoding, std::optional<TableKind> kind,
               size_t previewRows, Table& out, std::string& error);
// Every row of the table, header included.
bool ForEachTableRow(const Table& table, const RowFn& each, std::string& error);

// What an entry number costs in the progress file: empty when nothing to
// say, else a sentence without a trailing newline.
std::string EntryNumberWarning(int32_t number);

// Turns rows into a plain word file (UTF-16LE with a byte-order mark, one
// entry per line: number, word, reading, note[, part of speech], each
// ending with a line feed). Blank rows are skipped; TABs and line breaks in
// a field become spaces. Entries are numbered 1..N in order unless a number
// column is mapped.
class WordFileBuilder {
 public:
  // source names the input in warnings ("words.tsv line 3: ...").
  WordFileBuilder(ColumnMap map, std::string source, size_t expectedBytes = 0);
  // From now on the file's bytes go to sink in pieces of about 1 MiB as
  // they are made (the byte-order mark first), instead of being kept; a
  // false from sink stops the pieces and fails Finish.
  void SendTo(std::function<bool(std::string_view)> sink);
  void Add(const Row& row, size_t line);
  size_t Entries() const { return m_count; }
  // The warnings so far, each a sentence without a trailing newline.
  const std::vector<std::string>& Warnings() const { return m_warnings; }
  // The file's bytes (the rest of them, with a sink); false with a message
  // when the text cannot be a word file (a NUL character, which would end
  // it early) or the sink failed.
  bool Finish(std::string& bytes, std::string& error);
  // Finish, and then the entry count and the warnings; no entries is a
  // failure too, told as "holds no <what> to import".
  bool Finish(std::string& bytes, size_t& entries, std::vector<std::string>& warnings, std::string& error,
              const char* what);

 private:
  void Warn(size_t line, const std::string& what);
  void Flush(bool all);
  std::function<bool(std::string_view)> m_sink;
  bool m_sinkFailed = false;
  void AppendField(const Row& row, int column, Text* kept = nullptr);
  ColumnMap m_map;
  std::string m_source;
  std::string m_bytes;
  size_t m_count = 0;
  size_t m_longPos = 0;
  bool m_nul = false;
  std::vector<std::string> m_warnings;
  Text m_field;
};

// The word file of a table read by OpenTable: every row through map, the
// first skipped when skipFirst; its entry count. False with a message: a
// quote error, more rows than a level can save (without a number column),
// a NUL character, no entries.
// With a sink the bytes go there in pieces (see WordFileBuilder::SendTo)
// and bytes stays empty.
bool BuildTableWordFile(Table& table, ColumnMap map, bool skipFirst, const std::string& source, std::string& bytes,
                        size_t& entries, std::vector<std::string>& warnings, std::string& error,
                        std::function<bool(std::string_view)> sink = nullptr);

}  // namespace velmarind::import
