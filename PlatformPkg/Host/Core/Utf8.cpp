/*
 * Encodes UCS-2 as UTF-8 one unit at a time, and decodes UTF-8 strictly: the first bad sequence
 * makes FromUtf8 give up the whole text.
 */
#include "Core/Utf8.h"

namespace hostfw::text {

// One, two or three bytes by range: U+00E9 takes the middle branch and becomes C3 A9.
void AppendUtf8(std::string &out, char16_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    AppendUtf8(out, c);
  }
  return out;
}

std::optional<std::u16string> FromUtf8(std::string_view bytes) {
  std::u16string out;
  for (size_t i = 0; i < bytes.size();) {
    unsigned char lead = bytes[i];
    size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 0;
    // Length 0 covers stray continuation bytes and four-byte leads; the second test keeps the loop
    // below inside the input.
    if (length == 0 || i + length > bytes.size()) {
      return std::nullopt;
    }
    char32_t c = length == 1 ? lead : length == 2 ? (lead & 0x1F) : (lead & 0x0F);
    for (size_t k = 1; k < length; ++k) {
      unsigned char next = bytes[i + k];
      if ((next & 0xC0) != 0x80) {
        return std::nullopt;
      }
      c = (c << 6) | (next & 0x3F);
    }
    // C0 80 decodes to 0, which fits in one byte, so it is refused as overlong.
    bool overlong = (length == 2 && c < 0x80) || (length == 3 && c < 0x800);
    if (overlong || (c >= 0xD800 && c <= 0xDFFF)) {
      return std::nullopt;
    }
    out += char16_t(c);
    i += length;
  }
  return out;
}

}  // namespace hostfw::text
