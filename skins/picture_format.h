// Which decoder a picture file wants, told by its first bytes. Asking the
// image library to guess instead loads every decoder it has (and the JPEG
// library) only to hear that most of them cannot read the file.
#pragma once

#include <span>
#include <string_view>

namespace velmarind {

// The bytes a picture's header needs at most to be told.
inline constexpr size_t kPictureHeadBytes = 8;

// "bmp", "png", "jpeg" or "gif" by the file's first bytes; empty for any
// other file, which is left for the image library to recognise.
std::string_view PictureFormatOf(std::span<const unsigned char> head);

}  // namespace velmarind
