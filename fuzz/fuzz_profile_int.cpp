// The settings integers: GetInt over arbitrary file contents reads what
// GetString reads, as ParseProfileInt reads it, or the default when the key
// is absent; and every number written with WriteInt, in decimal or in the
// "0x" form a user may type, reads back as itself.
#include <unistd.h>

#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/profile.h"
#include "core/codec.h"
#include "fuzz/scratch_file.h"

using namespace velmarind;

namespace {

const std::filesystem::path& File() { return fuzz::ScratchFile("profile-int-", ".ini"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  int32_t number = 0;
  for (int i = 0; i < 4; ++i) number = static_cast<int32_t>(static_cast<uint32_t>(number) << 8 | data[i]);
  const Text key = data[4] % 2 ? u"Time1" : u"Flag2";
  data += 5;
  size -= 5;
  {
    std::ofstream f(File(), std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const CProfile profile(File());
  const int32_t def = number ^ 0x5A5A5A5A;
  const int32_t got = profile.GetInt(u"Setting", key, def);
  const Text raw = profile.GetString(u"Setting", key, u"\x1F<absent>");
  if (raw == u"\x1F<absent>") {
    if (got != def) std::abort();
  } else if (got != ParseProfileInt(raw)) {
    std::abort();
  }

  // Decimal and hexadecimal forms, with the blanks and signs a user may type.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%" PRId32, number);
  if (ParseProfileInt(FromUtf8(buf)) != number) std::abort();
  std::snprintf(buf, sizeof buf, "  +0x%" PRIX32 "junk", static_cast<uint32_t>(number));
  if (ParseProfileInt(FromUtf8(buf)) != number) std::abort();
  std::snprintf(buf, sizeof buf, "-0x%" PRIx32, static_cast<uint32_t>(number));
  if (ParseProfileInt(FromUtf8(buf)) != static_cast<int32_t>(0u - static_cast<uint32_t>(number))) std::abort();

  // A written number reads back, from memory and from the disk.
  if (profile.WriteInt(u"Setting", key, number)) {
    if (profile.GetInt(u"Setting", key, def) != number) std::abort();
    if (CProfile(File()).GetInt(u"Setting", key, def) != number) std::abort();
  }
  return 0;
}
