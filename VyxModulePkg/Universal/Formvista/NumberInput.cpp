// Numbers, dates and times edited in place: a '+'/'-' step, or digits typed and checked as they come.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "Display.h"
#include "Engine.h"
#include "FormvistaStrings.h"
#include "Frame.h"

namespace {

// Date and time fields: value, bounds.
struct Field {
  UINTN Value, Minimum, Maximum, Digits;
};

// Index follows the order on the screen: month, day, year, or hour, minute, second. The bounds of
// the day come from the month and year now in Value, so they have to be fetched again after either
// changes.
Field DateTimeField(const HII_QUESTION_VALUE &Value, bool IsDate, UINTN Index) {
  if (IsDate) {
    const EFI_HII_DATE &Date = Value.Value.date;
    if (Index == 0) {
      return {Date.Month, 1, 12, 2};
    }
    if (Index == 1) {
      // A month outside 1 to 12 is treated as January, so DaysInMonth gets a valid month and the
      // day may go up to 31.
      return {Date.Day, 1, DaysInMonth(Date.Year, Date.Month == 0 || Date.Month > 12 ? 1 : Date.Month), 2};
    }
    return {Date.Year, 0, 9999, 4};
  }
  const EFI_HII_TIME &Time = Value.Value.time;
  return Index == 0   ? Field{Time.Hour, 0, 23, 2}
         : Index == 1 ? Field{Time.Minute, 0, 59, 2}
                      : Field{Time.Second, 0, 59, 2};
}

// Number is narrowed without a check, so the caller must have held it to the bounds from
// DateTimeField.
VOID SetDateTimeField(HII_QUESTION_VALUE &Value, bool IsDate, UINTN Index, UINTN Number) {
  if (IsDate) {
    EFI_HII_DATE &Date = Value.Value.date;
    if (Index == 0) {
      Date.Month = UINT8(Number);
    } else if (Index == 1) {
      Date.Day = UINT8(Number);
    } else {
      Date.Year = UINT16(Number);
    }
    // A day beyond the month's end becomes the month's last day when the month changed (31 January + a month
    // is 28 February), and the first when the year did (29 February 2024 + a year is 1 February 2025).
    const UINTN Last = DaysInMonth(Date.Year, Date.Month == 0 || Date.Month > 12 ? 1 : Date.Month);
    if (Date.Day > Last) {
      Date.Day = UINT8(Index == 2 ? 1 : Last);
    }
    return;
  }
  EFI_HII_TIME &Time = Value.Value.time;
  (Index == 0 ? Time.Hour : Index == 1 ? Time.Minute : Time.Second) = UINT8(Number);
}

INTN DigitOf(CHAR16 Character, bool Hex) {
  if (Character >= u'0' && Character <= u'9') {
    return Character - u'0';
  }
  // Setting bit 0x20 turns capital letters into small ones, so 'A' and 'a' both give 10.
  if (Hex && (Character | 0x20) >= u'a' && (Character | 0x20) <= u'f') {
    return (Character | 0x20) - u'a' + 10;
  }
  return -1;
}

}  // namespace

VOID ShowInputError(const FormLayout &Layout, bool Shown) {
  const UINTN Third = (Layout.Right - Layout.Left) / 3;
  // Hiding writes two blanks over the mark and leaves the rest of the status row alone.
  PrintAt(Layout.Left + Third, Layout.StatusRow, Shown ? ATTR_INPUT_ERROR : 0x00,
          Shown ? LibraryText(LIB_INPUT_ERROR) : u"", 2);
}

// Works in one of two ways: a nonzero Edit.Step changes the value by one step and returns at once,
// otherwise keys are read until the input is accepted or given up. EFI_ABORTED means that
// *NewValue was not written.
EFI_STATUS EditNumber(EditContext &Edit, HII_QUESTION_VALUE *NewValue) {
  FORM_DISPLAY_STATEMENT *Statement = Edit.Statement;
  const EFI_IFR_OP_HEADER *Op = Statement->OpCode;
  const bool IsDate = Op->OpCode == EFI_IFR_DATE_OP;
  const bool IsDateTime = IsDate || Op->OpCode == EFI_IFR_TIME_OP;
  HII_QUESTION_VALUE Value = Statement->StoredValue;
  // The copy must not carry the statement's own buffer pointer into *NewValue.
  Value.Buffer = nullptr;
  UINT64 Minimum = 0, Maximum = 0, Step = 1;
  bool Signed = false, Hex = false;
  UINTN Size = 0;
  if (IsDateTime) {
    const Field Current = DateTimeField(Value, IsDate, Edit.Field);
    Minimum = Current.Minimum;
    Maximum = Current.Maximum;
  } else {
    NumericRange(Op, &Minimum, &Maximum, &Step, &Signed, &Hex, &Size);
  }

  if (Edit.Step != 0) {
    // One step, wrapping at the bounds.
    UINT64 Number = 0;
    if (IsDateTime) {
      Number = DateTimeField(Value, IsDate, Edit.Field).Value;
      // Date and time fields move by one: hour 23 goes up to 0, and month 1 goes down to 12.
      Number = Edit.Step > 0 ? (Number >= Maximum ? Minimum : Number + 1) : (Number <= Minimum ? Maximum : Number - 1);
      SetDateTimeField(Value, IsDate, Edit.Field, UINTN(Number));
    } else {
      CopyMem(&Number, &Value.Value, Size);
      // Extends the sign to 64 bits so that the comparisons work: the byte 0xFE becomes 0x7E after
      // the XOR, and subtracting 0x80 gives -2. An 8-byte value already has its sign in place.
      if (Signed && Size < 8) {
        const UINT64 SignBit = UINT64(1) << (8 * Size - 1);
        Number = (Number ^ SignBit) - SignBit;
      }
      const bool Up = Edit.Step > 0;
      if (Signed) {
        const INT64 Now = INT64(Number), Low = INT64(Minimum), High = INT64(Maximum), By = INT64(Step);
        // A step that would pass a bound stops there, and the next one wraps. With bounds -10 and
        // 10 and a step of 4, 8 goes to 10 and then to -10.
        Number = UINT64(Up ? (Now >= High ? Low : (High - Now < By ? High : Now + By))
                           : (Now <= Low ? High : (Now - Low < By ? Low : Now - By)));
      } else {
        // The distance to the bound is compared with the step, not the sum with the bound, so the
        // arithmetic cannot overflow. With a maximum of 255 and a step of 10, 250 becomes 255.
        Number = Up ? (Number >= Maximum ? Minimum : (Maximum - Number < Step ? Maximum : Number + Step))
                    : (Number <= Minimum ? Maximum : (Number - Minimum < Step ? Minimum : Number - Step));
      }
      // The whole union is cleared first, so no old bytes remain above the Size bytes that are
      // copied.
      ZeroMem(&Value.Value, sizeof(Value.Value));
      CopyMem(&Value.Value, &Number, Size);
    }
    // A step also changes the statement itself, while typed input further down goes to *NewValue
    // alone.
    Statement->StoredValue.Value = Value.Value;
    *NewValue = Value;
    return EFI_SUCCESS;
  }

  // Typed digits, each checked against the bounds as it comes.
  DrawKeyHelp(Edit.Form, *Edit.Layout, Statement, true);
  const UINTN Base = Hex ? 16 : 10;
  // Needed besides the bounds because leading zeros never exceed them: without a width, zeros
  // could be typed without end. The minus sign is not counted.
  const UINTN Width = IsDateTime ? DateTimeField(Value, IsDate, Edit.Field).Digits
                      : Hex      ? 2 * Size
                                 : (Size == 1   ? 3
                                    : Size == 2 ? 5
                                    : Size == 4 ? 10
                                                : 20) +
                                  (Signed ? 1 : 0);
  UINT64 Number = 0;
  UINTN Count = 0;
  bool Negative = false;
  const UINTN Column = Edit.Layout->OptionColumn;
  gST->ConOut->EnableCursor(gST->ConOut, TRUE);
  for (;;) {
    CHAR16 Shown[32];
    UINTN At = 0;
    Shown[At++] = u'[';
    if (Negative) {
      Shown[At++] = u'-';
    }
    CHAR16 Digits[24];
    UINTN DigitCount = 0;
    // Produces the digits lowest first; the next loop reverses them. With nothing typed no digit
    // is shown, while a typed 0 still shows one. The limit of 22 stays within Digits, and the
    // longest 64-bit decimal has 20.
    for (UINT64 Rest = Number; Count != 0 && (DigitCount == 0 || Rest != 0) && DigitCount < 22; Rest /= Base) {
      Digits[DigitCount++] = u"0123456789abcdef"[Rest % Base];
    }
    while (DigitCount > 0) {
      Shown[At++] = Digits[--DigitCount];
    }
    Shown[At++] = u']';
    Shown[At] = 0;
    UINTN CursorColumn = Column + At - 1;
    if (IsDateTime) {
      // The typed digits replace the field inside "[MM/DD/YYYY]" or "[HH:MM:SS]".
      CHAR16 *Full = ValueText(Edit.Form, Statement);
      const UINTN Start = 1 + 3 * Edit.Field;
      const UINTN FieldWidth = IsDate && Edit.Field == 2 ? 4 : 2;
      if (Full != nullptr && StrLen(Full) >= Start + FieldWidth) {
        for (UINTN Index = 0; Index < FieldWidth; ++Index) {
          // At includes both brackets, so At - 2 digits are available. After typing 5 in a
          // two-digit field, Shown is "[5]", At is 3, and the field becomes '5' and a blank.
          Full[Start + Index] = Index + 2 < At ? Shown[Index + 1] : u' ';
        }
        PrintAt(Column, Edit.Row, ATTR_MENU, Full, Edit.Layout->OptionWidth - 1);
        PrintAt(Column + Start, Edit.Row, ATTR_HIGHLIGHT, Full + Start, FieldWidth);
        CursorColumn = Column + Start + (At - 2);
      }
      if (Full != nullptr) {
        PoolFree(Full);
      }
    } else {
      PrintAt(Column, Edit.Row, ATTR_HIGHLIGHT, Shown, Edit.Layout->OptionWidth);
    }
    gST->ConOut->SetCursorPosition(gST->ConOut, CursorColumn, Edit.Row);
    EFI_INPUT_KEY Key{};
    WaitForKey(&Key, nullptr);
    if (Key.ScanCode == SCAN_ESC) {
      gST->ConOut->EnableCursor(gST->ConOut, FALSE);
      ShowInputError(*Edit.Layout, false);
      return EFI_ABORTED;
    }
    // Left and right finish the input just as Enter does.
    if (Key.UnicodeChar == CHAR_ENTER || Key.ScanCode == SCAN_RIGHT || Key.ScanCode == SCAN_LEFT) {
      // Nothing typed, or just a minus sign, leaves the old value in force.
      if (Count == 0) {
        gST->ConOut->EnableCursor(gST->ConOut, FALSE);
        return EFI_ABORTED;
      }
      // The minimum can be enforced only now, since an unfinished number may lie below it: with a
      // minimum of 10, typing 15 passes through 1. A number that does not fit stays on the screen
      // for correction.
      const bool Fits = Signed ? (Negative ? INT64(-INT64(Number)) >= INT64(Minimum)
                                           : INT64(Number) <= INT64(Maximum) && INT64(Number) >= INT64(Minimum))
                               : Number >= Minimum && Number <= Maximum;
      if (!Fits) {
        ShowInputError(*Edit.Layout, true);
        continue;
      }
      ShowInputError(*Edit.Layout, false);
      gST->ConOut->EnableCursor(gST->ConOut, FALSE);
      if (IsDateTime) {
        SetDateTimeField(Value, IsDate, Edit.Field, UINTN(Number));
      } else {
        // Number holds the magnitude, so the sign is applied here; the low Size bytes of the
        // result are its two's complement form, 0xFE for -2 in one byte.
        const UINT64 Stored = Negative ? UINT64(-INT64(Number)) : Number;
        ZeroMem(&Value.Value, sizeof(Value.Value));
        CopyMem(&Value.Value, &Stored, Size);
      }
      *NewValue = Value;
      return EFI_SUCCESS;
    }
    if (Key.UnicodeChar == CHAR_BACKSPACE) {
      // Removes the last digit, or the minus sign once no digits are left.
      if (Count > 0) {
        --Count;
        Number /= Base;
      } else {
        Negative = false;
      }
      ShowInputError(*Edit.Layout, false);
      continue;
    }
    if (Key.UnicodeChar == u'-' && Signed && Count == 0 && !Negative) {
      Negative = true;
      continue;
    }
    const INTN Digit = DigitOf(Key.UnicodeChar, Hex);
    // A digit must keep the number within the bounds and the field's width, without wrapping.
    const UINT64 Bound = Signed ? (Negative ? UINT64(-INT64(Minimum)) : Maximum) : Maximum;
    // The division is tested first so that the product cannot wrap. With a bound of 255 and 25
    // typed, 6 is refused since 249 / 10 = 24, and 5 is accepted. The second test catches a digit
    // larger than the bound itself, where the subtraction wraps: 9 against a bound of 5.
    if (Digit < 0 || Count >= Width || Number > (Bound - UINT64(Digit)) / Base ||
        Number * Base + UINT64(Digit) > Bound) {
      ShowInputError(*Edit.Layout, true);
      continue;
    }
    ShowInputError(*Edit.Layout, false);
    Number = Number * Base + UINT64(Digit);
    ++Count;
  }
}
