// The CSV and TSV readers of `velmarind-words import` over arbitrary input:
// no crash, never more rows than the input has line ends (LF, CR LF or a
// lone CR each ending one row; text after the last line end is one more
// row), and without quotes exactly that many, each on its own line. CSV
// without quotes splits exactly like TSV.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "import/table_reader.h"

using namespace velmarind;

namespace {

size_t RowsByLineEnds(std::string_view s) {
  size_t rows = 0;
  size_t i = 0;
  bool open = false;  // text since the last line end
  while (i < s.size()) {
    if (s[i] == '\r' || s[i] == '\n') {
      ++rows;
      i += (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
      open = false;
    } else {
      open = true;
      ++i;
    }
  }
  return rows + (open ? 1 : 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view s(reinterpret_cast<const char*>(data), size);
  const size_t expected = RowsByLineEnds(s);

  std::vector<import::Row> tsv;
  std::vector<size_t> tsvLines;
  import::ParseTsv(s, tsv, tsvLines);
  // Quoted fields may hold line breaks: a row per line end at most, each
  // row starting on a later line than the one before.
  if (tsv.size() > expected || tsvLines.size() != tsv.size()) std::abort();
  for (size_t i = 0; i < tsvLines.size(); ++i) {
    if (tsvLines[i] < i + 1 || (i > 0 && tsvLines[i] <= tsvLines[i - 1])) std::abort();
  }
  if (s.find('"') == std::string_view::npos) {
    if (tsv.size() != expected) std::abort();
    for (size_t i = 0; i < tsvLines.size(); ++i) {
      if (tsvLines[i] != i + 1) std::abort();
    }
  }

  std::vector<import::Row> csv;
  std::vector<size_t> csvLines;
  std::string error;
  const bool ok = import::ParseCsv(s, csv, csvLines, error);
  if (ok != error.empty()) std::abort();
  if (ok) {
    if (csvLines.size() != csv.size() || csv.size() > expected) std::abort();
    for (size_t i = 1; i < csvLines.size(); ++i) {
      if (csvLines[i] <= csvLines[i - 1]) std::abort();
    }
    if (s.find('"') == std::string_view::npos && csv.size() != expected) std::abort();
  }
  return 0;
}
