// A number as bounded UCS-2 text: signed decimal with optional grouping, or upper-case hexadecimal.
#include <Library/PrintLib.h>
#include <Library/DebugLib.h>

namespace {

// Exclusive limit: the widest field a caller can ask for is 37 characters.
constexpr UINTN MaximumWidth = 38;
constexpr UINTN MaximumBufferSize = 2000001;  // a million characters and the terminator's odd byte

}  // namespace

// Builds the digits in reverse, then copies sign, zeros and digits forwards. BufferSize is in
// bytes, unlike the engine's count of characters.
RETURN_STATUS EFIAPI UnicodeValueToTextS(IN OUT CHAR16 *Buffer, IN UINTN BufferSize, IN UINTN Flags, IN INT64 Value,
                                         IN UINTN Width) {
  constexpr UINTN KnownFlags = PRINT_LEFT_JUSTIFY | PRINT_COMMA_GROUPS | PRINT_ZERO_PAD | PRINT_RADIX_HEX;
  ASSERT_NOT_NULL(Buffer);
  if (Buffer == nullptr) {
    return RETURN_INVALID_PARAMETER;
  }
  ASSERT_CHAR16_ALIGNED(Buffer);
  const bool Invalid = BufferSize > MaximumBufferSize || (Flags & ~KnownFlags) != 0 ||
                       ((Flags & PRINT_COMMA_GROUPS) != 0 && (Flags & PRINT_RADIX_HEX) != 0) || Width >= MaximumWidth;
  ASSERT(!Invalid);
  if (Invalid) {
    return RETURN_INVALID_PARAMETER;
  }
  // Grouped numbers are not zero-padded.
  bool ZeroPrefix = (Flags & PRINT_ZERO_PAD) != 0 && (Flags & PRINT_COMMA_GROUPS) == 0;
  // Width 0 means no limit in practice: the longest result, a sign with 19 digits and 6 commas,
  // has 26 characters.
  if (Width == 0) {
    Width = MaximumWidth - 1;
    ZeroPrefix = false;
  }
  const bool Hex = (Flags & PRINT_RADIX_HEX) != 0;
  const bool Negative = !Hex && Value < 0;
  UINT64 Magnitude = Negative ? 0 - static_cast<UINT64>(Value) : static_cast<UINT64>(Value);

  // Digits least significant first, with the grouping commas.
  CHAR16 Reversed[MaximumWidth * 2];
  UINTN Count = 0;
  UINTN Digits = 0;
  do {
    if ((Flags & PRINT_COMMA_GROUPS) != 0 && Digits != 0 && Digits % 3 == 0) {
      Reversed[Count++] = u',';
    }
    const UINTN Digit = Hex ? UINTN(Magnitude & 0xF) : UINTN(Magnitude % 10);
    Reversed[Count++] = static_cast<CHAR16>(Digit < 10 ? u'0' + Digit : u'A' + Digit - 10);
    Magnitude = Hex ? Magnitude >> 4 : Magnitude / 10;
    ++Digits;
  } while (Magnitude != 0);

  const UINTN Natural = Count + (Negative ? 1 : 0);
  // Zero padding stretches the result to Width: -42 with width 6 has a natural length of 3, so
  // three zeros follow the sign and give "-00042".
  UINTN Length = ZeroPrefix && Natural < Width ? Width : Natural;
  // A number too long for Width keeps its leading characters: 12345 with width 3 becomes "123",
  // and -12345 becomes "-12".
  if (Length > Width) {
    Length = Width;
  }
  // Checked before the first write, so a failing call leaves Buffer as it was. Three characters
  // need 8 bytes with the NUL.
  if (BufferSize < (Length + 1) * sizeof(CHAR16)) {
    return RETURN_BUFFER_TOO_SMALL;
  }
  UINTN Out = 0;
  if (Negative) {
    Buffer[Out++] = u'-';
  }
  for (UINTN Pad = Natural; Pad < Length && Out < Length; ++Pad) {
    Buffer[Out++] = u'0';
  }
  while (Count != 0 && Out < Length) {
    Buffer[Out++] = Reversed[--Count];
  }
  Buffer[Out] = 0;
  return RETURN_SUCCESS;
}
