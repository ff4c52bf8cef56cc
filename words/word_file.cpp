#include "words/word_file.h"

#include <algorithm>

#include "core/files.h"
#include "platform/message_box.h"

namespace velmarind {

namespace scramble {

uint16_t FileKey() {
  uint16_t k = kSeed;
  for (const char16_t* c = kKeyString; *c != 0; ++c) {
    k = static_cast<uint16_t>(k ^ (static_cast<uint16_t>(*c) | kFoldMask));
  }
  return k;
}

uint16_t BodyMask(uint64_t bodyBytes) {
  return static_cast<uint16_t>((bodyBytes ^ FileKey()) & 0xFFFFu);
}

}  // namespace scramble

namespace {

inline uint16_t UnitAt(std::string_view bytes, size_t i) {
  // Unit i of a zero-padded buffer: a missing high byte reads as zero.
  const size_t lo = 2 * i;
  uint16_t v = static_cast<unsigned char>(bytes[lo]);
  if (lo + 1 < bytes.size()) v = static_cast<uint16_t>(v | (static_cast<unsigned char>(bytes[lo + 1]) << 8));
  return v;
}

// Units [1, endUnit) up to the first zero unit, each XORed with mask.
void CopyText(std::string_view bytes, size_t endUnit, uint16_t mask, Text& strText) {
  Text out;
  if (endUnit > 1) {
    out.resize(endUnit - 1);
    size_t n = 0;
    for (size_t i = 1; i < endUnit; ++i) {
      const uint16_t u = static_cast<uint16_t>(UnitAt(bytes, i) ^ mask);
      if (u == 0) break;
      out[n++] = static_cast<char16_t>(u);
    }
    out.resize(n);
  }
  strText = std::move(out);
}

}  // namespace

bool DecodePlainWordBytes(std::string_view bytes, Text& strText) {
  // An odd last byte makes a final unit whose high byte is zero.
  const size_t units = (bytes.size() + 1) / 2;
  if (units == 0 || UnitAt(bytes, 0) != 0xFEFF) return false;
  CopyText(bytes, units, 0, strText);
  return true;
}

bool DecodeScrambledWordBytes(std::string_view bytes, Text& strText, bool* refusedTrailer) {
  if (refusedTrailer) *refusedTrailer = false;
  const size_t n = bytes.size();
  if (n < scramble::kTrailerBytes) {
    // Too short to hold a trailer: refused like any bad trailer.
    if (refusedTrailer) *refusedTrailer = true;
    return false;
  }
  const uint16_t key = scramble::FileKey();
  const std::string_view trailer = bytes.substr(n - scramble::kTrailerBytes);
  for (size_t i = 0; i < 4; ++i) {
    const uint16_t t = static_cast<uint16_t>(UnitAt(trailer, i) ^ key);
    if (t != static_cast<uint16_t>(scramble::kMarker[i])) {
      if (refusedTrailer) *refusedTrailer = true;
      return false;
    }
  }
  const size_t body = n - scramble::kTrailerBytes;
  const uint16_t mask = scramble::BodyMask(body);
  // The text ends where the trailer begins. Unit 0 is decoded from the
  // whole-unit buffer, as every unit before the trailer is.
  const size_t endUnit = body / 2;
  if (static_cast<uint16_t>(UnitAt(bytes, 0) ^ mask) != 0xFEFF) return false;
  CopyText(bytes, endUnit, mask, strText);
  return true;
}

namespace {
// XORs every whole unit with mask and an odd last byte with its low byte:
// its own inverse.
void MaskBody(std::string& body, uint16_t mask) {
  for (size_t i = 0; i < body.size(); i += 2) {
    body[i] = static_cast<char>(static_cast<unsigned char>(body[i]) ^ (mask & 0xFF));
    if (i + 1 < body.size()) body[i + 1] = static_cast<char>(static_cast<unsigned char>(body[i + 1]) ^ (mask >> 8));
  }
}
}  // namespace

std::string ScrambleWordBytes(std::string_view plainBytes) {
  std::string out(plainBytes);
  MaskBody(out, scramble::BodyMask(out.size()));
  const uint16_t key = scramble::FileKey();
  for (size_t i = 0; i < 4; ++i) {
    const uint16_t t = static_cast<uint16_t>(static_cast<uint16_t>(scramble::kMarker[i]) ^ key);
    out.push_back(static_cast<char>(t & 0xFF));
    out.push_back(static_cast<char>(t >> 8));
  }
  return out;
}

std::optional<std::string> UnscrambleWordBytes(std::string_view scrambledBytes) {
  Text ignored;
  bool refused = false;
  DecodeScrambledWordBytes(scrambledBytes, ignored, &refused);
  if (refused) return std::nullopt;
  const size_t body = scrambledBytes.size() - scramble::kTrailerBytes;
  std::string plain(scrambledBytes.substr(0, body));
  MaskBody(plain, scramble::BodyMask(body));
  return plain;
}

void ReadScrambledWordFile(Text& strText, const std::filesystem::path& pszPath) {
  std::optional<std::string> bytes = ReadWholeFile(pszPath);
  if (!bytes) return;
  bool refused = false;
  DecodeScrambledWordBytes(*bytes, strText, &refused);
  if (refused) {
    MessageBoxes().Show(kMissingFileText, kMissingFileText, MessageIcon::None, MessageButtons::Ok);
  }
}

bool ReadPlainWordFile(const std::filesystem::path& pszPath, Text& strText) {
  std::optional<std::string> bytes = ReadWholeFile(pszPath);
  if (!bytes) return false;
  DecodePlainWordBytes(*bytes, strText);
  return true;
}

bool IsScrambledWordFileName(std::string_view path) {
  if (path.size() < 4) return false;
  std::string_view tail = path.substr(path.size() - 4);
  static constexpr char kExt[] = ".dat";
  for (size_t i = 0; i < 4; ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kExt[i]) return false;
  }
  return true;
}

void ReadWordFile(const std::filesystem::path& path, Text& strText) {
  if (IsScrambledWordFileName(path.native())) {
    ReadScrambledWordFile(strText, path);
  } else {
    ReadPlainWordFile(path, strText);
  }
}

}  // namespace velmarind
