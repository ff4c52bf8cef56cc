// Word file decoders and the line splitter over arbitrary bytes: each entry
// the splitter cuts is the parse of its own line.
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
    // Every entry cut from the text is the parse of its own line.
    size_t start = 0;
    for (const WordEntry& e : g_listWords) {
      if (e.PosView().size() > kPosUnits) std::abort();
      (void)PosText(e.PosView());
      const size_t lf = t->find(u'\n', start);
      if (lf == Text::npos) std::abort();
      const WordEntry line = ParseWordLine(TextView(*t).substr(start, lf - start));
      if (e.nNumber != line.nNumber || e.strWord != line.strWord || e.strReading != line.strReading ||
          e.strNote != line.strNote || e.PosView() != line.PosView()) {
        std::abort();
      }
      start = lf + 1;
    }
    if (t->find(u'\n', start) != Text::npos) std::abort();  // a line without an entry
  }
  g_listWords.clear();
  return 0;
}
