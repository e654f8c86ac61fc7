/*
 * Decodes an SCSU byte stream into 16-bit characters with a small state machine. Run takes one
 * step at a time, in single-byte or Unicode mode. A step reads either a character or a tag that
 * changes the mode, the active window or the window table, and these three carry over to the next
 * step. Characters of both modes go out through Emit, which ends the run at a NUL. Without an
 * output buffer the same pass only measures, so a caller can decode twice, first for the size and
 * then for the text.
 */
#include "Scsu.h"

namespace Hii {
namespace {

constexpr UINT16 kStaticWindows[8] = {0x0000, 0x0080, 0x0100, 0x0300, 0x2000, 0x2080, 0x2100, 0x3000};
constexpr UINT16 kInitialDynamicWindows[8] = {0x0080, 0x00C0, 0x0400, 0x0600, 0x0900, 0x3040, 0x30A0, 0xFF00};

// Tags of the single-byte mode.
constexpr UINT8 SQ0 = 0x01, SQ7 = 0x08, SQU = 0x0E, SCU = 0x0F, SC0 = 0x10, SC7 = 0x17, SD0 = 0x18, SD7 = 0x1F;
// Tags of the Unicode mode.
constexpr UINT8 UC0 = 0xE0, UC7 = 0xE7, UD0 = 0xE8, UD7 = 0xEF, UQU = 0xF0, UDX = 0xF1, URS = 0xF2;

// The offset a window-define byte selects, or 0 for the reserved values (and for the ones past the BMP).
UINT32 WindowOffset(UINT8 Selector) {
  if (Selector >= 0x01 && Selector <= 0x67) {
    return UINT32(Selector) * 0x80;
  }
  // These selectors jump over 0x3400 to 0xDFFF: 0x68 * 0x80 + 0xAC00 is 0xE000, and 0xA7 gives
  // 0xFF80, whose last character is 0xFFFF.
  if (Selector >= 0x68 && Selector <= 0xA7) {
    return UINT32(Selector) * 0x80 + 0xAC00;
  }
  switch (Selector) {
    case 0xF9:
      return 0x00C0;
    case 0xFA:
      return 0x0250;
    case 0xFB:
      return 0x0370;
    case 0xFC:
      return 0x0530;
    case 0xFD:
      return 0x3040;
    case 0xFE:
      return 0x30A0;
    case 0xFF:
      return 0xFF60;
    default:
      return 0;
  }
}

class Decoder {
 public:
  Decoder(const UINT8 *In, UINTN Available, CHAR16 *Out) : mIn(In), mAvailable(Available), mOut(Out) {
    for (UINTN Index = 0; Index < 8; ++Index) {
      mWindows[Index] = kInitialDynamicWindows[Index];
    }
  }

  // Each step consumes at least one byte or fails, so the loop ends even when the input has no
  // NUL. The two results are written only on success.
  EFI_STATUS Run(UINTN *Length, UINTN *Consumed) {
    bool Ended = false;
    while (!Ended) {
      EFI_STATUS Status = mUnicodeMode ? UnicodeStep(Ended) : SingleByteStep(Ended);
      if (EFI_ERROR(Status)) {
        return Status;
      }
    }
    *Length = mLength;
    *Consumed = mAt;
    return EFI_SUCCESS;
  }

 private:
  bool Next(UINT8 &Byte) {
    if (mAt >= mAvailable) {
      return false;
    }
    Byte = mIn[mAt++];
    return true;
  }
  // Emits a character; the NUL ends the text.
  EFI_STATUS Emit(UINT32 Char, bool &Ended) {
    if (Char > 0xFFFF) {
      return EFI_INVALID_PARAMETER;
    }
    if (mOut != nullptr) {
      mOut[mLength] = CHAR16(Char);
    }
    // The NUL is stored but not counted, so mLength stays the number of characters before it.
    if (Char == 0) {
      Ended = true;
    } else {
      ++mLength;
    }
    return EFI_SUCCESS;
  }
  // Reads one character as two bytes, high byte first. It serves the quote tags of both modes and
  // leaves the mode as it was.
  EFI_STATUS Unit(bool &Ended) {
    UINT8 High, Low;
    if (!Next(High) || !Next(Low)) {
      return EFI_INVALID_PARAMETER;
    }
    return Emit((UINT32(High) << 8) | Low, Ended);
  }
  EFI_STATUS Define(UINTN Window) {
    UINT8 Selector;
    // No valid window starts at 0, so WindowOffset can use 0 as its error value.
    if (!Next(Selector) || WindowOffset(Selector) == 0) {
      return EFI_INVALID_PARAMETER;
    }
    mWindows[Window] = WindowOffset(Selector);
    mActive = Window;
    return EFI_SUCCESS;
  }

  EFI_STATUS SingleByteStep(bool &Ended) {
    UINT8 Byte;
    if (!Next(Byte)) {
      return EFI_INVALID_PARAMETER;
    }
    if (Byte >= 0x80) {
      return Emit(mWindows[mActive] + (Byte - 0x80), Ended);
    }
    // Below 0x20 only NUL, tab, line feed and carriage return stand for themselves; the other
    // values are tags.
    if (Byte == 0x00 || Byte == 0x09 || Byte == 0x0A || Byte == 0x0D || Byte >= 0x20) {
      return Emit(Byte, Ended);
    }
    if (Byte >= SQ0 && Byte <= SQ7) {
      UINT8 Quoted;
      if (!Next(Quoted)) {
        return EFI_INVALID_PARAMETER;
      }
      // A quote takes one character from a window without making it active. The bytes 0x05 0x19
      // select static window 4 and give 0x2000 + 0x19 = 0x2019.
      const UINTN Window = Byte - SQ0;
      return Emit(Quoted < 0x80 ? kStaticWindows[Window] + Quoted : mWindows[Window] + (Quoted - 0x80), Ended);
    }
    if (Byte >= SC0 && Byte <= SC7) {
      mActive = Byte - SC0;
      return EFI_SUCCESS;
    }
    if (Byte >= SD0 && Byte <= SD7) {
      return Define(Byte - SD0);
    }
    if (Byte == SQU) {
      return Unit(Ended);
    }
    if (Byte == SCU) {
      mUnicodeMode = true;
      return EFI_SUCCESS;
    }
    // SDX (0x0B) defines windows past the basic plane; 0x0C is reserved.
    return EFI_INVALID_PARAMETER;
  }

  EFI_STATUS UnicodeStep(bool &Ended) {
    UINT8 Byte;
    if (!Next(Byte)) {
      return EFI_INVALID_PARAMETER;
    }
    if (Byte >= UC0 && Byte <= UC7) {
      mActive = Byte - UC0;
      mUnicodeMode = false;
      return EFI_SUCCESS;
    }
    if (Byte >= UD0 && Byte <= UD7) {
      mUnicodeMode = false;
      return Define(Byte - UD0);
    }
    if (Byte == UQU) {
      return Unit(Ended);
    }
    if (Byte == UDX || Byte == URS) {
      return EFI_INVALID_PARAMETER;
    }
    // A byte that is no tag is the high half of a character: 0x04 0x10 gives 0x0410. Characters
    // whose high byte looks like a tag have to be quoted with UQU.
    UINT8 Low;
    if (!Next(Low)) {
      return EFI_INVALID_PARAMETER;
    }
    return Emit((UINT32(Byte) << 8) | Low, Ended);
  }

  const UINT8 *mIn;
  UINTN mAvailable;
  CHAR16 *mOut;
  UINTN mAt = 0;
  UINTN mLength = 0;
  UINT32 mWindows[8] = {};
  UINTN mActive = 0;
  bool mUnicodeMode = false;
};

}  // namespace

EFI_STATUS ScsuDecode(const UINT8 *In, UINTN Available, CHAR16 *Out, UINTN *Length, UINTN *Consumed) {
  return Decoder(In, Available, Out).Run(Length, Consumed);
}

}  // namespace Hii
