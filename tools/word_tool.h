// The parsing parts of velmarind-words, apart from its command line so that
// the tests and the fuzzers reach them: the mapping of a word file's lines
// to entries used by check. Tables and decks are read by import/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"

namespace velmarind::tool {

// The lines of a word file's text that become entries, in order: every line
// ended by a line feed (text after the last one is no line). Line i + 1 of
// the file is entry i.
std::vector<TextView> WordFileLines(TextView text);

}  // namespace velmarind::tool
