// Word file decoders, the line splitter and a level loaded from a file over
// arbitrary bytes: each entry is the parse of its own line.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "words/word_file.h"
#include "words/word_list.h"

using namespace velmarind;

namespace {

bool SameEntry(const WordEntry& e, const WordEntry& line) {
  return e.nNumber == line.nNumber && e.strWord == line.strWord && e.strReading == line.strReading &&
         e.strNote == line.strNote && e.PosView() == line.PosView();
}

// Loads image as a word file named name (cut at once or on demand) and
// checks every entry against the parse of its line of text: first some in
// an order drawn from the image, then all in a full pass.
void CheckLoadedLevel(const std::string& image, const char* name, const Text& text, bool allAtOnce) {
  // A folder of this run, removed when the run ends.
  static const struct Folder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("velmarind-fuzz-" + std::to_string(::getpid()));
    Folder() { std::filesystem::create_directories(path); }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } folder;
  const std::filesystem::path path = folder.path / name;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(image.data(), static_cast<std::streamsize>(image.size()));
  }
  WordList list;
  if (list.Load(path, allAtOnce) != WordFileRead::kOk) std::abort();
  std::vector<TextView> lines;
  for (size_t start = 0, lf = text.find(u'\n'); lf != Text::npos; start = lf + 1, lf = text.find(u'\n', start)) {
    lines.push_back(TextView(text).substr(start, lf - start));
  }
  if (list.size() != lines.size()) std::abort();
  uint64_t x = image.size();
  for (char c : image) x = x * 31 + static_cast<unsigned char>(c);
  for (size_t n = 0; n < lines.size() / 2 + 1 && !lines.empty(); ++n) {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    const size_t i = static_cast<size_t>(x >> 33) % lines.size();
    if (!SameEntry(list[i], ParseWordLine(lines[i]))) std::abort();
  }
  size_t i = 0;
  for (const WordEntry& e : list) {
    if (!SameEntry(e, ParseWordLine(lines[i]))) std::abort();
    ++i;
  }
}

}  // namespace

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

  // The same file read as a level, its entries made on demand.
  if (plainOk) {
    Text again;
    bool r = false;
    const bool scrambledImageOk = DecodeScrambledWordBytes(scrambledImage, again, &r);
    for (bool allAtOnce : {false, true}) {
      CheckLoadedLevel(std::string(bytes), "level.txt", plain, allAtOnce);
      if (scrambledImageOk) CheckLoadedLevel(scrambledImage, "level.dat", again, allAtOnce);
    }
  }

  for (const Text* t : {&plain, &scrambled}) {
    WordList list;
    SplitWordText(list, *t);
    // Every entry cut from the text is the parse of its own line.
    size_t start = 0;
    for (const WordEntry& e : list) {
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
  return 0;
}
