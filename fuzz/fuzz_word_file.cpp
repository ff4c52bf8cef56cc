// Word file decoders and the line splitter over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

  // Whatever the plain reader accepts, the scrambled form gives back.
  if (plainOk) {
    Text again;
    bool r = true;
    if (!DecodeScrambledWordBytes(ScrambleWordBytes(bytes), again, &r) || r || again != plain) std::abort();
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
