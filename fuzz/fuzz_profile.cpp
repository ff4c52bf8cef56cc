// The settings file reader and writer over arbitrary file contents: a key
// written reads back (from memory and from the disk), a second write of the
// same value changes nothing, and the write changes nothing but the one
// value (or adds a key or a section): every other byte stays as it was.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "app/profile.h"
#include "core/codec.h"
#include "fuzz/scratch_file.h"

using namespace velmarind;

namespace {

const std::filesystem::path& File() { return fuzz::ScratchFile("profile-", ".ini"); }

std::string Slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// A name or value from a few input bytes, in the alphabet the program writes.
Text Pick(const uint8_t*& data, size_t& size, size_t maxLen, bool allowEmpty) {
  static constexpr char16_t kAlphabet[] = u"abcXYZ019_";
  Text out;
  size_t len = size > 0 ? data[0] % (maxLen + 1) : 0;
  if (size > 0) {
    ++data;
    --size;
  }
  for (size_t i = 0; i < len && size > 0; ++i, ++data, --size) out += kAlphabet[data[0] % 10];
  if (out.empty() && !allowEmpty) out = u"k";
  return out;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Text section = Pick(data, size, 6, false);
  const Text key = Pick(data, size, 6, false);
  const Text value = Pick(data, size, 8, true);
  const std::string before(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream f(File(), std::ios::binary | std::ios::trunc);
    f.write(before.data(), static_cast<std::streamsize>(before.size()));
  }
  CProfile profile(File());
  (void)profile.GetString(section, key, u"default", 64);  // read before the write, as the program does
  if (!profile.WriteString(section, key, value)) {
    // Refused only for bytes that are no real text: zero bytes or bytes
    // that are not UTF-8 without a byte-order mark, which the write could
    // make read in another encoding. The file is then as it was.
    const bool bom = before.size() >= 2 && (before.substr(0, 2) == "\xFF\xFE" || before.substr(0, 2) == "\xFE\xFF" ||
                                            before.substr(0, 3) == "\xEF\xBB\xBF");
    if (bom || (before.find('\0') == std::string::npos && IsValidUtf8(before))) std::abort();
    if (Slurp(File()) != before) std::abort();
    return 0;
  }
  if (profile.GetString(section, key, u"unused") != value) std::abort();
  if (CProfile(File()).GetString(section, key, u"unused") != value) std::abort();

  const std::string after = Slurp(File());
  // Every byte outside one value (or one insertion) is kept: what changed
  // in the old bytes lies within a single line.
  size_t prefix = 0;
  while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) ++prefix;
  size_t suffix = 0;
  while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
         before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
    ++suffix;
  const std::string_view removed = std::string_view(before).substr(prefix, before.size() - prefix - suffix);
  if (!ProfileBytesAreUtf16(before) && HasLineBreak(removed)) std::abort();

  // Writing the same value again leaves the file as it is.
  if (!profile.WriteString(section, key, value)) std::abort();
  if (Slurp(File()) != after) std::abort();
  return 0;
}
