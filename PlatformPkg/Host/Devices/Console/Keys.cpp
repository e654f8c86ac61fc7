/*
 * Maps a control byte to a key record: Enter, Tab and Backspace bytes become plain characters, the
 * rest a Ctrl chord.
 */
#include "Devices/Console/Keys.h"

namespace hostfw::console {

EFI_KEY_DATA ControlByteKey(unsigned char byte) {
  switch (byte) {
    case 0x0D:
    case 0x0A:
      return MakeKey(SCAN_NULL, CHAR_CARRIAGE_RETURN);
    case 0x09:
      return MakeKey(SCAN_NULL, CHAR_TAB);
    case 0x08:
    case 0x7F:
      return MakeKey(SCAN_NULL, CHAR_BACKSPACE);
    case 0x00:
      return MakeKey(SCAN_NULL, u' ', EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED);
    default:
      // 0x01..0x1A are Ctrl-A..Ctrl-Z; 0x1C..0x1F are Ctrl with \ ] ^ _.
      CHAR16 base = byte <= 0x1A ? CHAR16(u'a' + byte - 1) : CHAR16(u'@' + byte);
      // 0x03 gives 'a' + 2 = 'c'; 0x1C gives 0x40 + 0x1C = 0x5C, the backslash.
      return MakeKey(SCAN_NULL, base, EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED);
  }
}

}  // namespace hostfw::console
