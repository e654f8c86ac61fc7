#include "Devices/Console/Glyphs.h"

namespace hostfw::console {

namespace {

struct Range {
  char16_t first;
  char16_t last;
};

// East Asian wide and fullwidth blocks of the basic plane, as terminals draw them.
constexpr Range kWideRanges[] = {
    {0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xA000, 0xA4CF},
    {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE30, 0xFE4F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6},
};

}  // namespace

int GlyphWidth(char16_t c) {
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
    return 0;
  }
  if (c >= 0xD800 && c <= 0xDFFF) {
    return 0;  // a lone surrogate half is no character in UCS-2
  }
  if (c >= 0xFFF0) {
    return 0;  // specials and non-characters, including the wide/narrow switches
  }
  for (const Range &range : kWideRanges) {
    if (c >= range.first && c <= range.last) {
      return 2;
    }
  }
  return 1;
}

}  // namespace hostfw::console
