// The parsing parts of velmarind-words, apart from its command line so that
// the tests and the fuzzers reach them: the CSV and TSV readers of import,
// the mapping of a word file's lines to entries used by check, and the
// warnings about entry numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"

namespace velmarind::tool {

using Row = std::vector<std::string>;

// RFC 4180: fields may be quoted; "" inside quotes is one quote; quoted
// fields may hold commas and line breaks. Rows end at LF, CR LF or a lone CR
// (old spreadsheet exports). lineOfRow gets the input line each row starts
// on. False with a message on a quote error.
bool ParseCsv(std::string_view s, std::vector<Row>& rows, std::vector<size_t>& lineOfRow, std::string& error);
// Rows end at LF, CR LF or a lone CR; fields are separated by TAB. A field
// may be quoted as spreadsheet programs write them: it starts with '"' and
// ends with a lone '"' right before a TAB, a line end or the end of the
// input; "" inside is one quote, and TABs and line breaks inside belong to
// the field. A field that only starts with a quote (5" disk, or "a"b) is
// kept as it stands.
void ParseTsv(std::string_view s, std::vector<Row>& rows, std::vector<size_t>& lineOfRow);

// The lines of a word file's text that become entries, in order: every line
// ended by a line feed (text after the last one is no line). Line i + 1 of
// the file is entry i.
std::vector<TextView> WordFileLines(TextView text);

// What an entry number costs in the progress file: empty when nothing to
// say, else a sentence without a trailing newline.
std::string EntryNumberWarning(int32_t number);

}  // namespace velmarind::tool
