// SHA-256 of a byte string, as lower-case hexadecimal: the content hash that
// tells a user's untouched copy of a shipped file from one he changed.
#pragma once

#include <string>
#include <string_view>

namespace velmarind {

std::string Sha256Hex(std::string_view bytes);

}  // namespace velmarind
