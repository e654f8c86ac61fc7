/*
 * Converts text between UCS-2 and UTF-8 and reads UCS-2 out of raw buffers. Ucs2 puts a
 * replacement character where it cannot decode and carries on, so it has no failure to report,
 * unlike text::FromUtf8.
 */
#include "Core/Text.h"

#include "Core/Utf8.h"

#include <cstring>

namespace hostfw {

std::string Utf8(std::u16string_view text) {
  return text::ToUtf8(text);
}

// Characters outside UCS-2, and malformed sequences, become U+FFFD.
std::u16string Ucs2(std::string_view utf8) {
  std::u16string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 0;
    if (length == 0 || i + length > utf8.size()) {
      out += u'\uFFFD';
      // A four-byte lead skips its whole sequence, so F0 9F 98 80 becomes one U+FFFD, not four;
      // the minimum stops at the end of the input.
      i += (lead >> 3) == 0x1E ? std::min<std::size_t>(4, utf8.size() - i) : 1;
      continue;
    }
    char32_t c = length == 1 ? lead : length == 2 ? (lead & 0x1F) : (lead & 0x0F);
    bool valid = true;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      valid &= (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    out += valid ? char16_t(c) : u'\uFFFD';
    i += length;
  }
  return out;
}

std::u16string TextIn(const void *buffer, std::size_t size) {
  // An odd last byte is dropped: 5 bytes give 2 characters. A null buffer leaves the zeros, which
  // end as an empty text.
  std::u16string text(size / sizeof(char16_t), u'\0');
  if (buffer != nullptr && !text.empty()) {
    std::memcpy(text.data(), buffer, text.size() * sizeof(char16_t));
  }
  const std::size_t end = text.find(u'\0');
  if (end != std::u16string::npos) {
    text.resize(end);
  }
  return text;
}

}  // namespace hostfw
