// Word file decoders and the line splitter over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "words/word_file.h"
#include "words/word_list.h"

using namespace velmarind;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  Text plain;
  const bool plainOk = DecodePlainWordBytes(bytes, plain);
  Text scrambled;
  bool refused = false;
  const bool scrambledOk = DecodeScrambledWordBytes(bytes, scrambled, &refused);
  if (scrambledOk && refused) std::abort();
  if (size < 8 && !refused) std::abort();

  // Scrambling is undone exactly, whatever the bytes (odd lengths too).
  const std::string scrambledImage = ScrambleWordBytes(bytes);
  if (scrambledImage.size() != size + 8) std::abort();
  const std::optional<std::string> back = UnscrambleWordBytes(scrambledImage);
  if (!back || *back != bytes) std::abort();

  // Whatever the plain reader accepts, the scrambled form gives back, except
  // an odd last byte: it shares its unit with the trailer and is no text there.
  if (plainOk) {
    Text again;
    bool r = true;
    if (!DecodeScrambledWordBytes(scrambledImage, again, &r) || r) std::abort();
    const size_t units = size / 2 - 1;  // whole units after the byte-order mark
    if (again != plain.substr(0, std::min(plain.size(), units))) std::abort();
  }

  for (const Text* t : {&plain, &scrambled}) {
    g_listWords.clear();
    SplitWordText(*t);
    for (const WordEntry& e : g_listWords) {
      if (e.PosView().size() > kPosUnits) std::abort();
      (void)PosText(e.PosView());
    }
  }
  g_listWords.clear();
  return 0;
}
