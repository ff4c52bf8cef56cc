// Telling a picture's decoder by its first bytes.
#include "skins/picture_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmarind {
namespace {

std::string_view FormatOf(const std::string& bytes) {
  const std::vector<unsigned char> head(bytes.begin(), bytes.end());
  return PictureFormatOf(head);
}

TEST(PictureFormatTest, EachKnownHeaderAndWhatIsNotOne) {
  const struct {
    std::string bytes;
    std::string_view format;
  } cases[] = {
      {std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16), "png"},
      {std::string("\xff\xd8\xff\xe0\0\x10" "JFIF", 10), "jpeg"},
      {std::string("\xff\xd8\xff\xe1\0\x10" "Exif", 10), "jpeg"},
      {"GIF87a\x10\0", "gif"},
      {"GIF89a\x10\0", "gif"},
      {std::string("BM\x36\0\0\0\0\0", 8), "bmp"},
      // Cut short, or one byte off: left for the image library to tell.
      {std::string("\x89PNG\r\n\x1a", 7), ""},
      {std::string("\x89PNG\r\n\x1b\n", 8), ""},
      {"GIF88a", ""},
      {"B", ""},
      {"bm\x36\0", ""},
      {std::string("\xff\xd8", 2), ""},
      {"", ""},
      // Formats read by content alone (an icon, a netpbm file, SVG text).
      {std::string("\0\0\1\0\1\0", 6), ""},
      {"P6\n1 1\n255\n", ""},
      {"<svg xmlns", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatOf(c.bytes), c.format) << c.bytes;
}

}  // namespace
}  // namespace velmarind
