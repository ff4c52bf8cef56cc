#include "tools/word_tool.h"

#include <optional>

#include "words/progress.h"

namespace velmarind::tool {

bool ParseCsv(std::string_view s, std::vector<Row>& rows, std::vector<size_t>& lineOfRow, std::string& error) {
  Row row;
  std::string field;
  bool quoted = false;
  bool fieldWasQuoted = false;
  size_t line = 1;
  size_t rowLine = 1;
  size_t i = 0;
  auto endRow = [&]() {
    row.push_back(std::move(field));
    field.clear();
    fieldWasQuoted = false;
    rows.push_back(std::move(row));
    lineOfRow.push_back(rowLine);
    row.clear();
  };
  while (i < s.size()) {
    const char c = s[i];
    if (quoted) {
      if (c == '"') {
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
      field += c;
      ++i;
      continue;
    }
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
    if (fieldWasQuoted) {
      error = "line " + std::to_string(line) + ": text after a closing quote";
      return false;
    }
    field += c;
    ++i;
  }
  if (quoted) {
    error = "line " + std::to_string(rowLine) + ": quoted field never closed";
    return false;
  }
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
std::optional<std::string> QuotedTsvField(std::string_view s, size_t& i, size_t& lines) {
  std::string field;
  size_t inner = 0;
  for (size_t j = i + 1; j < s.size();) {
    if (s[j] == '"') {
      if (j + 1 < s.size() && s[j + 1] == '"') {
        field += '"';
        j += 2;
        continue;
      }
      ++j;
      if (j < s.size() && s[j] != '\t' && LineEndAt(s, j) == 0) return std::nullopt;
      i = j;
      lines += inner;
      return field;
    }
    if (const size_t n = LineEndAt(s, j)) {
      ++inner;
      field.append(s.substr(j, n));
      j += n;
      continue;
    }
    field += s[j++];
  }
  return std::nullopt;  // never closed
}

}  // namespace

void ParseTsv(std::string_view s, std::vector<Row>& rows, std::vector<size_t>& lineOfRow) {
  size_t i = 0;
  size_t line = 1;
  while (i < s.size()) {
    Row row;
    const size_t rowLine = line;
    for (;;) {
      std::optional<std::string> quoted;
      if (s[i] == '"') quoted = QuotedTsvField(s, i, line);
      if (quoted) {
        row.push_back(std::move(*quoted));
      } else {
        // Unquoted, or a quote that does not close the field: the text as it
        // stands, up to the next TAB or line end.
        size_t end = s.find_first_of("\t\r\n", i);
        if (end == std::string_view::npos) end = s.size();
        row.emplace_back(s.substr(i, end - i));
        i = end;
      }
      if (i < s.size() && s[i] == '\t') {
        ++i;
        if (i < s.size()) continue;
        row.emplace_back();  // a TAB at the very end: one more, empty field
      }
      break;
    }
    rows.push_back(std::move(row));
    lineOfRow.push_back(rowLine);
    if (i >= s.size()) break;
    i += LineEndAt(s, i);
    ++line;
  }
}

std::vector<TextView> WordFileLines(TextView text) {
  std::vector<TextView> lines;
  size_t start = 0;
  for (;;) {
    const size_t lf = text.find(u'\n', start);
    if (lf == TextView::npos) break;
    lines.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
  return lines;
}

std::string EntryNumberWarning(int32_t number) {
  if (number > kMaxFlagCount) {
    return "number " + std::to_string(number) + " is above " + std::to_string(kMaxFlagCount) +
           ": the entry can never be saved as mastered";
  }
  if (number > kLargeEntryNumber) {
    const uint64_t bytes = 4ull * (static_cast<uint64_t>(number) + 1);
    return "number " + std::to_string(number) + " makes the progress file " + std::to_string(bytes) +
           " bytes long at its first click (one 4-byte flag per number up to it)";
  }
  return {};
}

}  // namespace velmarind::tool
