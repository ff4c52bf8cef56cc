/*
 * Compares a file's opening bytes with a table of signatures and returns the format name of the
 * first that matches.
 */
#include "skins/picture_format.h"

#include <algorithm>
#include <array>

namespace velmarind {

namespace {

struct Signature {
  std::string_view format;
  std::string_view bytes;
};

constexpr std::array kSignatures{
    Signature{"png", std::string_view("\x89PNG\r\n\x1a\n", 8)},
    Signature{"jpeg", std::string_view("\xff\xd8\xff", 3)},
    Signature{"gif", std::string_view("GIF87a", 6)},
    Signature{"gif", std::string_view("GIF89a", 6)},
    Signature{"bmp", std::string_view("BM", 2)},
};

}  // namespace

std::string_view PictureFormatOf(std::span<const unsigned char> head) {
  for (const Signature& s : kSignatures) {
    // Keeps std::equal inside a short head; two bytes can still match BM.
    if (head.size() < s.bytes.size()) continue;
    // Where char is signed, '\x89' is -119 and would never equal 137 without the cast.
    if (std::equal(s.bytes.begin(), s.bytes.end(), head.begin(),
                   [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; }))
      return s.format;
  }
  return {};
}

}  // namespace velmarind
