// Which UCS-2 characters the console can show, and how many cells each takes.
#pragma once

#include <cstdint>

namespace hostfw::console {

// 0: no glyph (a control or non-character), 1: one cell, 2: a wide glyph over two cells.
int GlyphWidth(char16_t c);

}  // namespace hostfw::console
