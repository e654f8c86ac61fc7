/*
 * Turns the text of one setvar data item into bytes. SetVarParseDataItem picks the form from the
 * first characters, strips the prefix and hands the rest to one helper, which checks the text and
 * works out the byte count. The helper then leaves the size check and the store to Deliver. A
 * caller can therefore ask for the size with a null Buffer, allocate, and call again with the same
 * text.
 */
#include <Library/BaseMemoryLib.h>
#include <Library/DevicePathLib.h>
#include <Library/DevicePathTextLib.h>

#include "SetVar.h"

namespace {

// Digit must be a hexadecimal digit already. Setting bit 0x20 folds upper case into lower, so u'B'
// (0x42) becomes u'b' and gives 1 + 10 = 11.
UINT8 HexValue(CHAR16 Digit) {
  return static_cast<UINT8>(Digit <= u'9' ? Digit - u'0' : (Digit | 0x20) - u'a' + 10);
}

// Stores Count bytes when they fit; the size either way.
EFI_STATUS Deliver(UINTN Count, UINT8 *Buffer, UINTN *Size, auto &&Fill) {
  // Even an item of zero bytes takes this path when Buffer is null, so a size query ends in
  // EFI_BUFFER_TOO_SMALL with *Size 0.
  if (Buffer == nullptr || *Size < Count) {
    *Size = Count;
    return EFI_BUFFER_TOO_SMALL;
  }
  Fill(Buffer);
  *Size = Count;
  return EFI_SUCCESS;
}

// "0x" then up to 16 digits: a number in 1, 2, 4 or 8 bytes.
EFI_STATUS Number(CONST CHAR16 *Digits, UINT8 *Buffer, UINTN *Size) {
  const UINTN Count = StrLen(Digits);
  if (Count > 16 || !SetVarAllHex(Digits)) {
    return EFI_INVALID_PARAMETER;
  }
  UINT64 Value = 0;
  for (UINTN Index = 0; Index < Count; Index++) {
    Value = (Value << 4) | HexValue(Digits[Index]);
  }
  // The number of digits sets the width, not the value: 0x12 gives one byte, 0x0012 and 0x123 give
  // two, and no digits give none.
  const UINTN Bytes = Count == 0 ? 0 : Count <= 2 ? 1 : Count <= 4 ? 2 : Count <= 8 ? 4 : 8;
  return Deliver(Bytes, Buffer, Size, [Value, Bytes](UINT8 *Out) {
    for (UINTN Index = 0; Index < Bytes; Index++) {
      Out[Index] = static_cast<UINT8>(Value >> (8 * Index));
    }
  });
}

EFI_STATUS HexBytes(CONST CHAR16 *Digits, UINT8 *Buffer, UINTN *Size) {
  const UINTN Count = StrLen(Digits);
  if (Count % 2 != 0 || !SetVarAllHex(Digits)) {
    return EFI_INVALID_PARAMETER;
  }
  return Deliver(Count / 2, Buffer, Size, [Digits, Count](UINT8 *Out) {
    for (UINTN Index = 0; Index < Count; Index += 2) {
      Out[Index / 2] = static_cast<UINT8>((HexValue(Digits[Index]) << 4) | HexValue(Digits[Index + 1]));
    }
  });
}

EFI_STATUS Narrow(CONST CHAR16 *Text, UINT8 *Buffer, UINTN *Size) {
  const UINTN Count = StrLen(Text);
  return Deliver(Count, Buffer, Size, [Text, Count](UINT8 *Out) {
    for (UINTN Index = 0; Index < Count; Index++) {
      // Only the low byte of each character is kept, and no terminator is stored.
      Out[Index] = static_cast<UINT8>(Text[Index]);
    }
  });
}

EFI_STATUS Wide(CONST CHAR16 *Text, UINT8 *Buffer, UINTN *Size) {
  const UINTN Count = StrLen(Text) * sizeof(CHAR16);
  return Deliver(Count, Buffer, Size, [Text, Count](UINT8 *Out) { CopyMem(Out, Text, Count); });
}

EFI_STATUS DevicePath(CONST CHAR16 *Text, UINT8 *Buffer, UINTN *Size) {
  EFI_DEVICE_PATH_PROTOCOL *Path = Text[0] == u'\0' ? nullptr : TextToDevicePath(Text);
  const UINTN PathSize = Path == nullptr ? 0 : GetDevicePathSize(Path);
  // A path of nothing but its end node describes nothing.
  if (PathSize <= sizeof(EFI_DEVICE_PATH_PROTOCOL)) {
    if (Path != nullptr) {
      PoolFree(Path);
    }
    ShellPrintHiiAt(-1, -1, nullptr, STR_SETVAR_ERROR_DPFT, gDebug1PackageHandle, u"setvar");
    return EFI_INVALID_PARAMETER;
  }
  const EFI_STATUS Status =
      Deliver(PathSize, Buffer, Size, [Path, PathSize](UINT8 *Out) { CopyMem(Out, Path, PathSize); });
  // The path is parsed again on each call, so it is freed whether or not it fitted.
  PoolFree(Path);
  return Status;
}

}  // namespace

BOOLEAN SetVarAllHex(IN CONST CHAR16 *Text) {
  for (; *Text != u'\0'; Text++) {
    if (!ShellIsHexDigitChar(*Text)) {
      return FALSE;
    }
  }
  return TRUE;
}

EFI_STATUS SetVarParseDataItem(IN CONST CHAR16 *Text, OUT UINT8 *Buffer OPTIONAL, IN OUT UINTN *Size) {
  if (Text == nullptr || Size == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (Text[0] == u'0' && (Text[1] == u'x' || Text[1] == u'X')) {
    return Number(Text + 2, Buffer, Size);
  }
  switch (Text[0]) {
    case u'H':
      return HexBytes(Text + 1, Buffer, Size);
    case u'S':
      return Narrow(Text + 1, Buffer, Size);
    case u'L':
      return Wide(Text + 1, Buffer, Size);
    case u'P':
      return DevicePath(Text + 1, Buffer, Size);
    default:
      break;
  }
  if (Text[0] == u'-' && Text[1] == u'-') {
    return DevicePath(Text + 2, Buffer, Size);
  }
  // Empty text passes both tests and gives zero bytes. 1A2B becomes two bytes, while 1A2 has an
  // odd count and is stored as three characters.
  if (SetVarAllHex(Text) && StrLen(Text) % 2 == 0) {
    return HexBytes(Text, Buffer, Size);
  }
  return Narrow(Text, Buffer, Size);
}
