// The format engine: walks a format string of 8-bit or 16-bit characters and writes 8-bit or
// 16-bit output, or only counts it.
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>

#include "PrintLibInternal.h"

namespace {

// Directive flags private to the engine.
constexpr UINTN PRINT_SIGN_PREFIX = 0x0200;
constexpr UINTN PRINT_BLANK_PREFIX = 0x0400;
constexpr UINTN PRINT_LONG = 0x0800;
constexpr UINTN PRINT_WIDTH_GIVEN = 0x1000;
constexpr UINTN PRINT_PRECISION_GIVEN = 0x4000;
constexpr UINTN PRINT_UNSIGNED = 0x8000;
// The engine masks a caller's flags with these, so the layout of a directive (padding, grouping,
// radix) comes from the format string alone.
constexpr UINTN PRINT_CALLER_FLAGS = PRINT_OUTPUT_UNICODE | PRINT_FORMAT_UNICODE | PRINT_COUNT_ONLY;

// A text of 8-bit or 16-bit units, read forwards or (digits) backwards from its last unit.
struct Argument {
  // For reversed text this is the address of the last unit, and At() counts down from it.
  const UINT8 *Text = nullptr;
  UINTN Size = 1;
  BOOLEAN Reversed = FALSE;

  UINTN At(UINTN Index) const {
    const UINT8 *Unit = Reversed ? Text - Index * Size : Text + Index * Size;
    if (Size == 1) {
      return *Unit;
    }
    // Copied bytewise, because a 16-bit text handed in as an argument may lie at an odd address.
    UINT16 Wide;
    __builtin_memcpy(&Wide, Unit, sizeof(Wide));
    return Wide;
  }
};

// Where the characters go: a buffer that ends one character before its NUL, or only a count.
class Output {
 public:
  Output(VOID *Buffer, UINTN BufferSize, UINTN Flags)
      : Start(static_cast<CHAR8 *>(Buffer)),
        Cursor(Start),
        Increment((Flags & PRINT_OUTPUT_UNICODE) != 0 ? 2 : 1),
        CountOnly((Flags & PRINT_COUNT_ONLY) != 0) {
    // BufferSize counts characters, not bytes: 10 characters of 16-bit output put End 18 bytes
    // after Start, which leaves two bytes for the NUL. With a size of 1 End equals Start, so
    // nothing but the NUL is written.
    End = (CountOnly || BufferSize == 0) ? Start : Start + (BufferSize - 1) * Increment;
  }

  // Counting is never full, so a count-only run goes through the whole format and gives the
  // untruncated length.
  BOOLEAN Full() const { return !CountOnly && Cursor >= End; }

  VOID Fill(UINTN Count, UINTN Character) {
    if (CountOnly) {
      Counted += Count;
    } else {
      Cursor = PrintLibFillCharacters(Cursor, End, Count, Character, Increment);
    }
  }

  VOID Put(UINTN Character) { Fill(1, Character); }

  // The first Count characters of Text, in a tight loop for the common plain 8-bit text.
  VOID PutText(const Argument &Text, UINTN Count) {
    if (CountOnly) {
      Counted += Count;
      return;
    }
    // The count is cut to the room left before any copying, because the plain 8-bit loop below
    // writes to Cursor directly, without the end test that Fill makes.
    const UINTN Room = Cursor < End ? static_cast<UINTN>(End - Cursor) / Increment : 0;
    Count = Count < Room ? Count : Room;
    if (Increment == 1 && Text.Size == 1 && !Text.Reversed) {
      for (UINTN Index = 0; Index < Count; Index++) {
        Cursor[Index] = static_cast<CHAR8>(Text.Text[Index]);
      }
      Cursor += Count;
      return;
    }
    for (UINTN Index = 0; Index < Count; Index++) {
      Put(Text.At(Index));
    }
  }

  // Writes the NUL (the reserved character) and gives the characters written or counted.
  UINTN Finish() {
    if (CountOnly) {
      return Counted;
    }
    // The limit passed here is one character past Cursor instead of End, since End leaves out the
    // reserved place. That place exists only for a BufferSize of at least 1, so the engine returns
    // before creating an Output when a writing call has size 0.
    PrintLibFillCharacters(Cursor, Cursor + Increment, 1, 0, Increment);
    return static_cast<UINTN>(Cursor - Start) / Increment;
  }

 private:
  CHAR8 *Start;
  CHAR8 *Cursor;
  CHAR8 *End = nullptr;
  UINTN Increment;
  BOOLEAN CountOnly;
  UINTN Counted = 0;
};

Argument Narrow(const CHAR8 *Text) {
  return {reinterpret_cast<const UINT8 *>(Text), 1, FALSE};
}
Argument Wide(const CHAR16 *Text) {
  return {reinterpret_cast<const UINT8 *>(Text), 2, FALSE};
}

class FormatCursor {
 public:
  FormatCursor(const VOID *Format, UINTN Flags)
      : Cursor(static_cast<const UINT8 *>(Format)), Size((Flags & PRINT_FORMAT_UNICODE) != 0 ? 2 : 1) {}

  UINTN Peek() const { return Size == 2 ? *reinterpret_cast<const CHAR16 *>(Cursor) : *Cursor; }
  VOID Advance() { Cursor += Size; }

 private:
  const UINT8 *Cursor;
  UINTN Size;
};

// '\n' prints "\r\n" and absorbs a '\r' behind it; "\r\n" prints once; a lone '\r' prints itself.
VOID PrintLineBreak(FormatCursor &Format, Output &Out) {
  const UINTN First = Format.Peek();
  Format.Advance();
  if (First == '\r' && Format.Peek() != '\n') {
    Out.Put('\r');
    return;
  }
  // After '\n' the partner to absorb is '\r', after '\r' it is '\n'. Absorbing it here keeps the
  // main loop from seeing the second half as another line break.
  if (Format.Peek() == (First == '\n' ? '\r' : '\n')) {
    Format.Advance();
  }
  Out.Put('\r');
  Out.Put('\n');
}

// One parsed directive: ReadDirectiveFlags fills the layout fields, ConvertArgument the text, and
// EmitDirective prints the result. Count is the printed length including sign and commas, although
// Text holds neither. Precision starts at 1 so that the number 0 prints one digit.
struct Directive {
  UINTN Flags = 0;
  UINTN Width = 0;
  UINTN Precision = 1;
  CHAR8 Prefix = 0;
  BOOLEAN IsNumber = FALSE;
  UINTN Count = 0;
  UINTN FirstGroup = 0;
  Argument Text;
};

// No output can be longer than the largest buffer, so widths and precisions stop there; the
// counts then cannot wrap, and counting agrees with writing.
constexpr UINTN FieldLimit = _gPcd_FixedAtBuild_PcdMaximumUnicodeStringLength;

UINTN LimitField(UINTN Value) {
  return Value < FieldLimit ? Value : FieldLimit;
}

// Reads the flags, width and precision up to the type character, leaving the cursor on it;
// FALSE when the format ends first.
BOOLEAN ReadDirectiveFlags(FormatCursor &Format, VA_LIST &Marker, Directive &Spec) {
  Format.Advance();
  for (;;) {
    const UINTN Character = Format.Peek();
    const BOOLEAN AfterDot = (Spec.Flags & PRINT_PRECISION_GIVEN) != 0;
    if (Character >= '0' && Character <= '9') {
      // A leading 0 both sets zero padding and starts the width: "%08x" gives the flag and a width
      // of 8. After the dot a 0 is just a digit of the precision.
      if (Character == '0' && !AfterDot) {
        Spec.Flags |= PRINT_ZERO_PAD;
      }
      UINTN Number = 0;
      for (UINTN Digit = Character; Digit >= '0' && Digit <= '9'; Digit = Format.Peek()) {
        // Capped after each digit, so a long run of digits settles at the limit instead of
        // wrapping round to a small number.
        Number = LimitField(Number * 10 + (Digit - '0'));
        Format.Advance();
      }
      if (AfterDot) {
        Spec.Precision = Number;
      } else {
        Spec.Width = Number;
        Spec.Flags |= PRINT_WIDTH_GIVEN;
      }
      // The digit loop has already moved the cursor past the number, so the Advance at the end of
      // the outer loop must be skipped.
      continue;
    }
    switch (Character) {
      case 0:
        return FALSE;
      case ' ':
        Spec.Flags |= PRINT_BLANK_PREFIX;
        break;
      case '+':
        Spec.Flags |= PRINT_SIGN_PREFIX;
        break;
      case '-':
        Spec.Flags |= PRINT_LEFT_JUSTIFY;
        break;
      case ',':
        Spec.Flags |= PRINT_COMMA_GROUPS;
        break;
      case 'l':
      case 'L':
        Spec.Flags |= PRINT_LONG;
        break;
      case '.':
        Spec.Flags |= PRINT_PRECISION_GIVEN;
        break;
      case '*':
        if (AfterDot) {
          // The argument is taken as a UINTN, so a negative value passed for '*' is seen as a huge
          // one and capped. It is consumed before the directive's own argument.
          Spec.Precision = LimitField(VA_ARG(Marker, UINTN));
        } else {
          Spec.Width = LimitField(VA_ARG(Marker, UINTN));
          Spec.Flags |= PRINT_WIDTH_GIVEN;
        }
        break;
      default:
        return TRUE;
    }
    Format.Advance();
  }
}

// %d, %u, %x, %X and %p: the digits, stored least significant first behind a NUL.
VOID ConvertNumber(VA_LIST &Marker, Directive &Spec, CHAR8 *ValueBuffer) {
  const BOOLEAN Long = (Spec.Flags & PRINT_LONG) != 0;
  // Without 'l' a 32-bit argument is read and sign-extended; the branches below undo the extension
  // where the number is to be shown as unsigned.
  INT64 Signed = Long ? VA_ARG(Marker, INT64) : VA_ARG(Marker, int);
  UINT64 Value = static_cast<UINT64>(Signed);
  if ((Spec.Flags & PRINT_SIGN_PREFIX) != 0) {
    Spec.Prefix = '+';
  } else if ((Spec.Flags & PRINT_BLANK_PREFIX) != 0) {
    Spec.Prefix = ' ';
  }
  UINTN Radix = 10;
  if ((Spec.Flags & PRINT_RADIX_HEX) != 0) {
    Radix = 16;
    Spec.Flags &= ~PRINT_COMMA_GROUPS;
    // Keeps a negative 32-bit argument to eight digits: -1 prints as FFFFFFFF, not as sixteen Fs.
    if (!Long && Signed < 0) {
      Value = static_cast<UINT32>(Signed);
    }
  } else {
    // Grouping rules out zero fill, whether from a 0 flag or from a precision, because zeros put
    // in front of the digits would not be grouped.
    if ((Spec.Flags & PRINT_COMMA_GROUPS) != 0) {
      Spec.Flags &= ~PRINT_ZERO_PAD;
      Spec.Precision = 1;
    }
    if ((Spec.Flags & PRINT_UNSIGNED) == 0 && Signed < 0) {
      Spec.Prefix = '-';
      Value = 0 - Value;
    } else if ((Spec.Flags & PRINT_UNSIGNED) != 0 && !Long) {
      Value = static_cast<UINT32>(Value);
    }
  }
  UINTN Digits = 0;
  // An explicit precision of 0 prints no digit for the value 0; a requested sign or blank is still
  // printed.
  if (Value == 0 && Spec.Precision == 0) {
    ValueBuffer[0] = 0;
    Spec.Text = {reinterpret_cast<const UINT8 *>(ValueBuffer), 1, TRUE};
  } else {
    const CHAR8 *Last = InternalPrintLibValueToDigits(ValueBuffer, Value, Radix);
    Digits = static_cast<UINTN>(Last - ValueBuffer);
    Spec.Text = {reinterpret_cast<const UINT8 *>(Last), 1, TRUE};
  }
  Spec.Count = Digits;
  if ((Spec.Flags & PRINT_COMMA_GROUPS) != 0 && Digits != 0) {
    // 1234567 has 7 digits, so (7 - 1) / 3 adds 2 commas, Count becomes 9, and the first group
    // holds 7 % 3 = 1 digit: "1,234,567".
    Spec.Count += (Digits - 1) / 3;
    Spec.FirstGroup = Digits % 3 == 0 ? 3 : Digits % 3;
  }
  // The sign is part of Count, so Precision grows with it and still means a number of digits:
  // "%.3d" of -5 has Precision 4 and Count 2, which gives two zeros and "-005".
  if (Spec.Prefix != 0) {
    Spec.Count++;
    Spec.Precision++;
  }
  const UINTN Fill = Spec.Flags & (PRINT_ZERO_PAD | PRINT_LEFT_JUSTIFY | PRINT_WIDTH_GIVEN | PRINT_PRECISION_GIVEN);
  // Zero padding applies only with a width, without '-' and without a precision. It replaces the
  // precision already raised for the sign, so the sign takes up part of the width: "%04d" of -5
  // prints "-005".
  if (Fill == (PRINT_ZERO_PAD | PRINT_WIDTH_GIVEN)) {
    Spec.Precision = Spec.Width;
  }
  Spec.IsNumber = TRUE;
}

// %r: the status name, or the low 32 bits in hexadecimal.
Argument StatusText(EFI_STATUS Status, CHAR8 *ValueBuffer) {
  if (const CHAR8 *Name = InternalPrintLibStatusName(Status); Name != nullptr) {
    return Narrow(Name);
  }
  // An error code without a name loses its top bit here: error 34 prints as "00000022".
  InternalPrintLibFormat(ValueBuffer, "%08X", static_cast<UINT32>(Status));
  return Narrow(ValueBuffer);
}

// The first three fields are read as integers and the last eight bytes are printed in memory
// order, so a GUID starting with the bytes 78 56 34 12 prints 12345678 first. The unaligned reads
// allow a GUID at any address.
Argument GuidText(const EFI_GUID *Guid, CHAR8 *ValueBuffer) {
  if (Guid == nullptr) {
    return Narrow("<null guid>");
  }
  const auto *Bytes = reinterpret_cast<const UINT8 *>(Guid);
  InternalPrintLibFormat(ValueBuffer, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", UnalignedRead32(Bytes),
                         UnalignedRead16(Bytes + 4), UnalignedRead16(Bytes + 6), Bytes[8], Bytes[9], Bytes[10],
                         Bytes[11], Bytes[12], Bytes[13], Bytes[14], Bytes[15]);
  return Narrow(ValueBuffer);
}

// Prints month, day and year, then two blanks and the time in hours and minutes; seconds are left
// out.
Argument TimeText(const EFI_TIME *Time, CHAR8 *ValueBuffer) {
  if (Time == nullptr) {
    return Narrow("<null time>");
  }
  InternalPrintLibFormat(ValueBuffer, "%02d/%02d/%04d  %02d:%02d", Time->Month, Time->Day, Time->Year, Time->Hour,
                         Time->Minute);
  return Narrow(ValueBuffer);
}

// Chooses the argument text for the type character under the cursor.
VOID ConvertArgument(UINTN Type, VA_LIST &Marker, Directive &Spec, CHAR8 *ValueBuffer, CHAR16 *Character) {
  switch (Type) {
    case 'a':
    case 's':
    case 'S': {
      // The default precision of 1 is meant for numbers. Left in place, it would make an empty
      // string print one blank.
      if ((Spec.Flags & PRINT_PRECISION_GIVEN) == 0) {
        Spec.Precision = 0;
      }
      const VOID *Text = VA_ARG(Marker, const VOID *);
      if (Text == nullptr) {
        Spec.Text = Narrow("<null string>");
      } else {
        Spec.Text = Type == 'a' ? Narrow(static_cast<const CHAR8 *>(Text)) : Wide(static_cast<const CHAR16 *>(Text));
      }
      return;
    }
    case 'c':
      // Like the strings: a character 0 prints nothing.
      if ((Spec.Flags & PRINT_PRECISION_GIVEN) == 0) {
        Spec.Precision = 0;
      }
      Character[0] = static_cast<CHAR16>(VA_ARG(Marker, UINTN) & 0xFFFF);
      Spec.Text = Wide(Character);
      return;
    case 'p':
      // A pointer is read as a 64-bit value and never gets a sign. Zero padding shows only when
      // the directive also gives a width.
      Spec.Flags &= ~(PRINT_SIGN_PREFIX | PRINT_BLANK_PREFIX | PRINT_ZERO_PAD);
      Spec.Flags |= PRINT_LONG | PRINT_ZERO_PAD | PRINT_RADIX_HEX;
      break;
    case 'X':
      Spec.Flags |= PRINT_ZERO_PAD | PRINT_RADIX_HEX;
      break;
    // Differs from 'X' only in not asking for zero padding; both print upper-case digits, because
    // the digit table has no others.
    case 'x':
      Spec.Flags |= PRINT_RADIX_HEX;
      break;
    case 'u':
      Spec.Flags &= ~PRINT_SIGN_PREFIX;
      Spec.Flags |= PRINT_UNSIGNED;
      break;
    case 'd':
      break;
    case 'g':
      Spec.Text = GuidText(VA_ARG(Marker, const EFI_GUID *), ValueBuffer);
      return;
    case 't':
      Spec.Text = TimeText(VA_ARG(Marker, const EFI_TIME *), ValueBuffer);
      return;
    case 'r':
      Spec.Text = StatusText(VA_ARG(Marker, UINTN), ValueBuffer);
      return;
    default:
      // An unknown type character prints itself and takes no argument, which is also how "%%"
      // gives a single '%'.
      Character[0] = static_cast<CHAR16>(Type);
      Spec.Text = Wide(Character);
      return;
  }
  ConvertNumber(Marker, Spec, ValueBuffer);
}

// Counts a text up to its NUL, and to at most Precision characters when one was given.
VOID MeasureText(Directive &Spec) {
  const BOOLEAN Limited = (Spec.Flags & PRINT_PRECISION_GIVEN) != 0;
  UINTN Count = 0;
  // The precision is tested before the character is read, so a text with a precision needs no NUL
  // within that many characters.
  while ((!Limited || Count < Spec.Precision) && Spec.Text.At(Count) != 0) {
    Count++;
  }
  Spec.Count = Count;
}

// Lays out a field as leading blanks, sign, fill, text and trailing blanks, with the blanks on one
// side only. "%5.3d" of 42 has Precision 3 and Count 2, so two blanks and one zero come before the
// digits: "  042". A text shorter than its precision is filled on the left with blanks instead of
// zeros.
VOID EmitDirective(const Directive &Spec, Output &Out) {
  const UINTN Precision = Spec.Precision > Spec.Count ? Spec.Precision : Spec.Count;
  const BOOLEAN WidthGiven = (Spec.Flags & PRINT_WIDTH_GIVEN) != 0;
  const BOOLEAN LeftJustify = (Spec.Flags & PRINT_LEFT_JUSTIFY) != 0;
  const UINTN Blanks = Spec.Width > Precision ? Spec.Width - Precision : 0;
  if (WidthGiven && !LeftJustify) {
    Out.Fill(Blanks, ' ');
  }
  if (Spec.IsNumber) {
    if (Spec.Prefix != 0) {
      Out.Put(static_cast<UINT8>(Spec.Prefix));
    }
    Out.Fill(Precision - Spec.Count, '0');
  } else {
    Out.Fill(Precision - Spec.Count, ' ');
  }
  // The sign is already out and is not in Text, so it must not be counted among the characters
  // still to come.
  const UINTN Characters = Spec.Count - (Spec.Prefix != 0 ? 1 : 0);
  if (Spec.IsNumber && (Spec.Flags & PRINT_COMMA_GROUPS) != 0) {
    UINTN GroupLeft = Spec.FirstGroup;
    // Index steps through the digits, while Written also counts the commas, because Characters
    // includes them. Using Written to read Text would skip a digit at each comma.
    for (UINTN Index = 0, Written = 0; Written < Characters; Index++, Written++) {
      if (GroupLeft == 0) {
        Out.Put(',');
        Written++;
        GroupLeft = 3;
      }
      Out.Put(Spec.Text.At(Index));
      GroupLeft--;
    }
  } else {
    Out.PutText(Spec.Text, Characters);
  }
  if (WidthGiven && LeftJustify) {
    Out.Fill(Blanks, ' ');
  }
}

BOOLEAN CheckArguments(VOID *Buffer, UINTN BufferSize, UINTN Flags, const VOID *Format) {
  const BOOLEAN CountOnly = (Flags & PRINT_COUNT_ONLY) != 0;
  // A writing call with size 0 passes without these assertions, since it will write nothing.
  if (BufferSize != 0 || CountOnly) {
    if (!CountOnly) {
      ASSERT_NOT_NULL(Buffer);
      if (Buffer == nullptr) {
        return FALSE;
      }
    }
    ASSERT_NOT_NULL(Format);
    if (Format == nullptr) {
      return FALSE;
    }
  }
  if ((Flags & PRINT_OUTPUT_UNICODE) != 0) {
    ASSERT(BufferSize <= _gPcd_FixedAtBuild_PcdMaximumUnicodeStringLength);
  } else {
    ASSERT(BufferSize <= _gPcd_FixedAtBuild_PcdMaximumAsciiStringLength);
  }
  if (BufferSize > _gPcd_FixedAtBuild_PcdMaximumUnicodeStringLength || Format == nullptr) {
    return FALSE;
  }
  UINTN FormatLength;
  if ((Flags & PRINT_FORMAT_UNICODE) != 0) {
    // Measured with a bound one above the limit, so a format that is too long shows as a length
    // beyond the limit without being read to its end.
    FormatLength = StrnLenS(static_cast<const CHAR16 *>(Format), _gPcd_FixedAtBuild_PcdMaximumUnicodeStringLength + 1);
    ASSERT(FormatLength <= _gPcd_FixedAtBuild_PcdMaximumUnicodeStringLength);
  } else {
    FormatLength =
        AsciiStrnLenS(static_cast<const CHAR8 *>(Format), _gPcd_FixedAtBuild_PcdMaximumAsciiStringLength + 1);
    ASSERT(FormatLength <= _gPcd_FixedAtBuild_PcdMaximumAsciiStringLength);
  }
  return FormatLength <= _gPcd_FixedAtBuild_PcdMaximumUnicodeStringLength;
}

}  // namespace

UINTN EFIAPI InternalPrintLibFormatEngine(OUT VOID *Buffer, IN UINTN BufferSize, IN UINTN Flags, IN CONST VOID *Format,
                                          IN VA_LIST Marker) {
  // Drops bits that the engine uses for its own directive flags.
  Flags &= PRINT_CALLER_FLAGS;
  if (!CheckArguments(Buffer, BufferSize, Flags, Format)) {
    return 0;
  }
  if (BufferSize == 0 && (Flags & PRINT_COUNT_ONLY) == 0) {
    return 0;
  }
  // A copy, so the helpers can take the list by reference on every ABI.
  VA_LIST Arguments;
  VA_COPY(Arguments, Marker);
  Output Out(Buffer, BufferSize, Flags);
  FormatCursor Cursor(Format, Flags);
  // Both buffers are reused by every directive, and Spec.Text may point into them, so a directive
  // has to be emitted before the next one is converted.
  CHAR8 ValueBuffer[PRINT_VALUE_BUFFER_SIZE];
  CHAR16 Character[2] = {0, 0};
  // Stops as soon as the buffer is full; the remaining directives are then neither parsed nor
  // given their arguments.
  while (Cursor.Peek() != 0 && !Out.Full()) {
    const UINTN Next = Cursor.Peek();
    // Line breaks are rewritten only in the format itself; those inside an argument text are
    // copied as they are.
    if (Next == '\n' || Next == '\r') {
      PrintLineBreak(Cursor, Out);
      continue;
    }
    if (Next != '%') {
      Out.Put(Next);
      Cursor.Advance();
      continue;
    }
    Directive Spec;
    if (!ReadDirectiveFlags(Cursor, Arguments, Spec)) {
      break;
    }
    const UINTN Type = Cursor.Peek();
    // A line break in place of the type character drops the unfinished directive but is still
    // printed. Only arguments for '*' have been consumed by then.
    if (Type == '\n' || Type == '\r') {
      PrintLineBreak(Cursor, Out);
      continue;
    }
    ConvertArgument(Type, Arguments, Spec, ValueBuffer, Character);
    // ConvertNumber has already set Count for a number. Measuring again would lose the sign and
    // the commas, which are not in the text.
    if (!Spec.IsNumber) {
      MeasureText(Spec);
    }
    EmitDirective(Spec, Out);
    Cursor.Advance();
  }
  VA_END(Arguments);
  return Out.Finish();
}
