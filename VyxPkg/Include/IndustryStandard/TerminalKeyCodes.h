// The keys a terminal sends as escape sequences: "ESC [ n ~" by its number, and the final letter of the
// "ESC [" and "ESC O" forms. The firmware's terminal driver and hostfw's own console read the same.
#pragma once

#include <Protocol/SimpleTextIn.h>

struct TERMINAL_TILDE_KEY {
  UINT8 Number;
  UINT16 ScanCode;
};

inline constexpr TERMINAL_TILDE_KEY gTerminalTildeKeys[] = {
    {1, SCAN_HOME},      {2, SCAN_INSERT}, {3, SCAN_DELETE}, {4, SCAN_END},  {5, SCAN_PAGE_UP},
    {6, SCAN_PAGE_DOWN}, {7, SCAN_HOME},   {8, SCAN_END},    {11, SCAN_F1},  {12, SCAN_F2},
    {13, SCAN_F3},       {14, SCAN_F4},    {15, SCAN_F5},    {17, SCAN_F6},  {18, SCAN_F7},
    {19, SCAN_F8},       {20, SCAN_F9},    {21, SCAN_F10},   {23, SCAN_F11}, {24, SCAN_F12},
};

// The key of "ESC [ Number ~"; SCAN_NULL for a number no key sends.
constexpr UINT16 TerminalTildeScanCode(UINTN Number) {
  for (const TERMINAL_TILDE_KEY &Key : gTerminalTildeKeys) {
    if (Key.Number == Number) {
      return Key.ScanCode;
    }
  }
  return SCAN_NULL;
}

// The key a CSI or SS3 sequence's final letter names: arrows, Home, End and F1-F4; SCAN_NULL for others.
constexpr UINT16 TerminalLetterScanCode(CHAR8 Letter) {
  switch (Letter) {
    case 'A':
      return SCAN_UP;
    case 'B':
      return SCAN_DOWN;
    case 'C':
      return SCAN_RIGHT;
    case 'D':
      return SCAN_LEFT;
    case 'H':
      return SCAN_HOME;
    case 'F':
      return SCAN_END;
    case 'P':
      return SCAN_F1;
    case 'Q':
      return SCAN_F2;
    case 'R':
      return SCAN_F3;
    case 'S':
      return SCAN_F4;
    default:
      return SCAN_NULL;
  }
}
