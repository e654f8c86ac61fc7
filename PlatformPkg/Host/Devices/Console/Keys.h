// Small constructors of key records shared by the terminal decoder and the key script.
#pragma once

#include "Protocol/SimpleTextInEx.h"

namespace hostfw::console {

constexpr EFI_KEY_DATA MakeKey(UINT16 scanCode, CHAR16 unicodeChar, UINT32 shiftState = 0) {
  return EFI_KEY_DATA{{scanCode, unicodeChar}, {shiftState, 0}};
}

// A control byte as a terminal sends it (Ctrl-C is 0x03) as the letter with left Ctrl held.
// Enter, Tab and Backspace stay the characters UEFI gives them.
EFI_KEY_DATA ControlByteKey(unsigned char byte);

}  // namespace hostfw::console

// Beside the key record's own namespace, so that lookups from containers find it.
inline bool operator==(const EFI_KEY_DATA &a, const EFI_KEY_DATA &b) {
  return a.Key.ScanCode == b.Key.ScanCode && a.Key.UnicodeChar == b.Key.UnicodeChar &&
         a.KeyState.KeyShiftState == b.KeyState.KeyShiftState && a.KeyState.KeyToggleState == b.KeyState.KeyToggleState;
}
