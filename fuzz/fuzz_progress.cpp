// The progress file loader over arbitrary bytes, and what it would save.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "words/progress.h"
#include "words/word_data.h"

using namespace velmarind;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  WordData words;
  LoadProgressBytes(words, bytes, 0);
  const long long expected = (static_cast<long long>(size) - 4) / 4;
  if (words.g_nFlagCount[0] != expected || !words.g_pFlags[0]) std::abort();

  // Saving writes exactly the whole slots it read, or nothing.
  const std::string saved = ProgressBytes(words, 0);
  if (expected > 0) {
    if (saved.size() != 4 * static_cast<size_t>(expected) + 4) std::abort();
    if (bytes.substr(0, saved.size()) != saved) std::abort();
  } else if (!saved.empty()) {
    std::abort();
  }

  // Entries with numbers taken from the data: lookups stay inside the array.
  words.g_nCurLevel = 0;
  for (size_t i = 0; i + 4 <= size && i < 256; i += 4) {
    WordEntry e;
    e.nNumber = static_cast<int32_t>(static_cast<uint32_t>(data[i]) | (static_cast<uint32_t>(data[i + 1]) << 8) |
                                     (static_cast<uint32_t>(data[i + 2]) << 16) |
                                     (static_cast<uint32_t>(data[i + 3]) << 24));
    words.g_listWords.push_back(e);
  }
  const int m = CountMastered(words);
  if (m < 0 || static_cast<size_t>(m) > words.g_listWords.size()) std::abort();
  (void)MasteredStatusText(words, m);
  return 0;
}
