// The final screen as text for --screen: one line per row without trailing blanks and, when asked
// for, a "--" line and then each row's attributes as two hex digits per cell.
#pragma once

#include <string>

#include "Devices/Console/ScreenModel.h"

namespace hostfw::console {

std::string DumpScreen(const ScreenModel &screen, bool withAttributes);

}  // namespace hostfw::console
