// The text codec over arbitrary bytes, read both as UTF-8 and as UTF-16
// units: decoding always gives text that encodes and decodes to itself,
// valid bytes come back unchanged, and a UTF-16 image holds the units as
// they were.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/codec.h"

using namespace velmarind;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const Text text = FromUtf8(bytes);
  for (size_t i = 0; i < text.size(); ++i) {  // well-formed UTF-16: every surrogate paired
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) std::abort();
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      std::abort();
    }
  }
  const std::string again = ToUtf8(text);
  if (!IsValidUtf8(again) || FromUtf8(again) != text) std::abort();
  if ((again == bytes) != IsValidUtf8(bytes)) std::abort();
  size_t steps = 0;
  for (size_t i = 0; i < size; ++steps) {
    const Utf8Step step = DecodeUtf8Step(bytes, i);
    if (step.length == 0 || step.length > 4 || i + step.length > size) std::abort();
    i += step.length;
  }
  if (steps > size) std::abort();

  // The same bytes as UTF-16 units (lone surrogates included).
  Text units;
  for (size_t i = 0; i + 1 < size; i += 2) units += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  const std::string le = ToUtf16Bytes(units, ByteOrder::kLittleEndian, false);
  if (le != bytes.substr(0, size / 2 * 2)) std::abort();
  const std::string be = ToUtf16Bytes(units, ByteOrder::kBigEndian, true);
  if (be.size() != 2 + le.size()) std::abort();
  const std::string utf8 = ToUtf8(units);
  if (!IsValidUtf8(utf8)) std::abort();
  return 0;
}
