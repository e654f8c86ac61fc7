/*
 * Renders the screen model's cells row by row into UTF-8 text, glyphs first and then, on request,
 * the attributes in a second pass over the grid.
 */
#include "Devices/Console/ScreenDump.h"

#include "Core/Utf8.h"

namespace hostfw::console {

std::string DumpScreen(const ScreenModel &screen, bool withAttributes) {
  std::string out;
  for (uint32_t row = 0; row < screen.rows(); ++row) {
    std::u16string line;
    for (uint32_t column = 0; column < screen.columns(); ++column) {
      // The right half of a wide glyph holds a filler blank that would print as a stray space.
      if (!screen.cell(column, row).continuation) {
        line += screen.cell(column, row).glyph;
      }
    }
    // In a blank row the search gives npos, and npos + 1 wraps to 0, so the whole line is erased.
    line.erase(line.find_last_not_of(u' ') + 1);
    out += text::ToUtf8(line) + "\n";
  }
  if (withAttributes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "--\n";
    for (uint32_t row = 0; row < screen.rows(); ++row) {
      for (uint32_t column = 0; column < screen.columns(); ++column) {
        uint8_t attribute = screen.cell(column, row).attribute;
        out += kHex[attribute >> 4];
        out += kHex[attribute & 0x0F];
      }
      out += "\n";
    }
  }
  return out;
}

}  // namespace hostfw::console
