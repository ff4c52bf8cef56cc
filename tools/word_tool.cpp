#include "tools/word_tool.h"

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

void ParseTsv(std::string_view s, std::vector<Row>& rows, std::vector<size_t>& lineOfRow) {
  size_t start = 0;
  size_t line = 1;
  while (start < s.size()) {
    const size_t end = s.find_first_of("\r\n", start);
    std::string_view l = s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    Row row;
    size_t p = 0;
    for (;;) {
      const size_t t = l.find('\t', p);
      row.emplace_back(l.substr(p, t == std::string_view::npos ? std::string_view::npos : t - p));
      if (t == std::string_view::npos) break;
      p = t + 1;
    }
    rows.push_back(std::move(row));
    lineOfRow.push_back(line);
    if (end == std::string_view::npos) break;
    // LF, CR LF or a lone CR: one line end.
    start = end + ((s[end] == '\r' && end + 1 < s.size() && s[end + 1] == '\n') ? 2 : 1);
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
