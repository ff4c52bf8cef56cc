/*
 * Converts text between UTF-8 bytes and UTF-16 units, and lays UTF-16 out as bytes in either
 * order. A single strict decoding step serves both the validity check, which stops at the first
 * ill-formed sequence, and the conversion, which puts U+FFFD in its place and goes on. No state is
 * kept between calls.
 */
#include "core/codec.h"

namespace velmarind {

// The caller keeps at below bytes.size(), since the lead byte is read unchecked. The length
// returned is at least 1, even for bad input, so loops that add it always advance.
Utf8Step DecodeUtf8Step(std::string_view bytes, size_t at) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1, true};
  // The lead byte fixes the length and the range the second byte may take
  // (which rules out overlong forms, surrogates and values past U+10FFFF).
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;
    // ED A0 80 would otherwise decode to U+D800, a surrogate.
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {0xFFFD, 1, false};  // a continuation byte, C0, C1 or F5..FF
  }
  for (size_t k = 1; k < length; ++k) {
    if (at + k >= bytes.size()) return {0xFFFD, k, false};  // cut short
    const unsigned char b = byte(at + k);
    // The offending byte is not counted in k, so it is decoded next as a lead: E2 82 41 gives one
    // U+FFFD, then "A".
    if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return {0xFFFD, k, false};
    value = (value << 6) | (b & 0x3Fu);
  }
  return {value, length, true};
}

bool IsValidUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const Utf8Step step = DecodeUtf8Step(bytes, i);
    if (!step.wellFormed) return false;
    i += step.length;
  }
  return true;
}

void AppendUtf16(Text& out, char32_t value) {
  if (value >= 0x10000) {
    // U+1F600 leaves 0xF600 here, which splits into D83D and DE00.
    value -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (value >> 10));
    out += static_cast<char16_t>(0xDC00 + (value & 0x3FF));
  } else {
    out += static_cast<char16_t>(value);
  }
}

Text FromUtf8(std::string_view bytes) {
  Text out;
  // Enough for any input: no sequence yields more UTF-16 units than it has bytes.
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const Utf8Step step = DecodeUtf8Step(bytes, i);
    AppendUtf16(out, step.value);
    i += step.length;
  }
  return out;
}

std::string ToUtf8(TextView text) {
  std::string out;
  // The worst case is three bytes per unit; a surrogate pair needs four for its two.
  out.reserve(text.size() * 3);
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // a lone surrogate
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string ToUtf16Bytes(TextView text, ByteOrder order, bool withByteOrderMark) {
  std::string out;
  out.reserve(2 * text.size() + 2);
  const auto put = [&](char16_t c) {
    const char lo = static_cast<char>(c & 0xFF);
    const char hi = static_cast<char>(c >> 8);
    if (order == ByteOrder::kLittleEndian) {
      out += lo;
      out += hi;
    } else {
      out += hi;
      out += lo;
    }
  };
  // Going through put gives the mark the chosen order: FF FE for little-endian, otherwise FE FF.
  if (withByteOrderMark) put(u'\uFEFF');
  for (char16_t c : text) put(c);
  return out;
}

}  // namespace velmarind
