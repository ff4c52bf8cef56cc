// The table of moved entries over arbitrary bytes: every move read has two
// word file names that are no path and two numbers a progress file can
// hold, and the moves written back one a line read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/entry_moves.h"
#include "words/progress.h"

using namespace velmarind;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<EntryMove> moves = ParseEntryMoves(text);
  std::string again;
  for (const EntryMove& m : moves) {
    for (const std::string* name : {&m.fromFile, &m.toFile}) {
      if (name->empty() || name->find_first_of("/\t\n") != std::string::npos) std::abort();
    }
    for (int32_t n : {m.fromNumber, m.toNumber}) {
      if (n < 1 || n > kMaxFlagCount) std::abort();
    }
    again += m.fromFile + "\t" + std::to_string(m.fromNumber) + "\t" + m.toFile + "\t" + std::to_string(m.toNumber) + "\n";
  }
  if (ParseEntryMoves(again) != moves) std::abort();
  return 0;
}
