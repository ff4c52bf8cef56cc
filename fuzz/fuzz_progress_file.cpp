// The bounded reads of progress files from the disk: a file of any length
// is read up to the bound (here a bound taken from the input, as the
// program's own bound is far above a fuzz input), its length is told
// exactly, and a progress file loaded from the disk holds the same flags as
// the same bytes loaded from memory, and saves back to the bytes it read.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "core/files.h"
#include "words/progress.h"
#include "words/word_data.h"
#include "fuzz/scratch_file.h"

using namespace velmarind;

namespace {

const std::filesystem::path& File() { return fuzz::ScratchFile("progress-", ".dat"); }

void Put(std::string_view bytes) {
  std::ofstream f(File(), std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint64_t bound = static_cast<uint64_t>(data[0]) << 4 | data[1];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  Put(bytes);

  uint64_t length = 0;
  const std::optional<std::string> head = ReadFileHead(File(), bound, &length);
  if (!head || length != bytes.size()) std::abort();
  if (*head != bytes.substr(0, static_cast<size_t>(bound))) std::abort();

  WordData words;
  LoadProgressFile(words, File(), 1);
  LoadProgressBytes(words, bytes, 2);
  if (words.g_nFlagCount[1] != words.g_nFlagCount[2] || words.g_pFlags[1] != words.g_pFlags[2]) std::abort();
  if (ProgressFileOversized(words, 1)) std::abort();  // a fuzz input is far below the bound

  // Saving writes back the whole slots read; the rest of the file goes.
  if (!SaveProgressFile(words, File(), 1)) std::abort();
  const std::optional<std::string> after = ReadWholeFile(File());
  const std::string expected = ProgressBytes(words, 1);
  if (!after || (expected.empty() ? *after != bytes : *after != expected)) std::abort();
  if (!expected.empty() && bytes.substr(0, expected.size()) != expected) std::abort();
  return 0;
}
