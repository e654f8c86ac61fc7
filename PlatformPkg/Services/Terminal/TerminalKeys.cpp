// The keys in what a terminal sends: text (UTF-8 on a VT-UTF8 terminal), control characters, and the escape
// sequences of the arrows, the editing keys and F1-F12.
#include <IndustryStandard/TerminalKeyCodes.h>

#include "TerminalImpl.h"

namespace {

constexpr UINT8 Esc = 0x1B, Delete = 0x7F;

// An escape sequence at Bytes[0] == Esc: its length, 0 while incomplete; *Key stays null for one we do not know.
UINTN DecodeEscape(const UINT8 *Bytes, UINTN Count, EFI_INPUT_KEY *Key) {
  if (Count < 2) {
    return 0;
  }
  if (Bytes[1] == 'O') {
    if (Count < 3) {
      return 0;
    }
    Key->ScanCode = TerminalLetterScanCode(CHAR8(Bytes[2]));
    return 3;
  }
  if (Bytes[1] != '[') {
    return 1;  // Esc followed by a key of its own
  }
  UINTN Number = 0;
  for (UINTN At = 2; At < Count; ++At) {
    const UINT8 Byte = Bytes[At];
    if (Byte >= '0' && Byte <= '9') {
      Number = Number < 100 ? Number * 10 + (Byte - '0') : Number;
    } else if (Byte == '~') {
      Key->ScanCode = TerminalTildeScanCode(Number);
      return At + 1;
    } else if (Byte != ';') {
      Key->ScanCode = TerminalLetterScanCode(CHAR8(Byte));
      return At + 1;
    }
  }
  // Sequences never grow longer than the buffer: a full one that did not end is dropped whole.
  return Count == TERMINAL_INPUT_BYTES ? Count : 0;
}

// A UTF-8 sequence of two or three bytes at Bytes[0] >= 0x80; a byte that starts none is taken as it stands.
UINTN DecodeUtf8(const UINT8 *Bytes, UINTN Count, EFI_INPUT_KEY *Key) {
  const UINTN Length = (Bytes[0] & 0xE0) == 0xC0 ? 2 : (Bytes[0] & 0xF0) == 0xE0 ? 3 : 1;
  if (Length == 1) {
    Key->UnicodeChar = Bytes[0];
    return 1;
  }
  if (Count < Length) {
    return 0;
  }
  CHAR16 Character = Bytes[0] & (Length == 2 ? 0x1F : 0x0F);
  for (UINTN At = 1; At < Length; ++At) {
    if ((Bytes[At] & 0xC0) != 0x80) {
      return At;  // a broken sequence: what came before the stray byte is dropped
    }
    Character = CHAR16((Character << 6) | (Bytes[At] & 0x3F));
  }
  Key->UnicodeChar = Character;
  return Length;
}

}  // namespace

UINTN DecodeTerminalKey(const UINT8 *Bytes, UINTN Count, TERMINAL_TYPE Type, bool Final, EFI_INPUT_KEY *Key) {
  *Key = {SCAN_NULL, 0};
  if (Count == 0) {
    return 0;
  }
  const UINT8 First = Bytes[0];
  if (First == Esc) {
    const UINTN Used = DecodeEscape(Bytes, Count, Key);
    if (Used == 1 || (Used == 0 && Final && Count == 1)) {
      Key->ScanCode = SCAN_ESC;
      return 1;
    }
    return Used == 0 && Final ? Count : Used;
  }
  if (First == Delete) {
    Key->UnicodeChar = CHAR_BACKSPACE;
    return 1;
  }
  if (First >= 0x80 && Type == TerminalVtUtf8) {
    const UINTN Used = DecodeUtf8(Bytes, Count, Key);
    return Used == 0 && Final ? Count : Used;
  }
  Key->UnicodeChar = First;
  return 1;
}
