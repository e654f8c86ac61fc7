// The editors: numbers, dates and times in place; texts and passwords in a pop-up; options in a list box.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/HiiLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "Display.h"
#include "Engine.h"
#include "FormvistaStrings.h"
#include "Frame.h"

namespace {

// Built from single bytes, low one first, so the address need not be aligned: 0x34, 0x12 gives
// 0x1234.
UINT16 Read16(const UINT8 *At) { return UINT16(At[0] | At[1] << 8); }

// Date and time fields: value, bounds.
struct Field {
  UINTN Value, Minimum, Maximum, Digits;
};

// Index follows the order on screen: month, day, year, or hour, minute, second. EditNumber relies
// on the same order to find the field's columns.
Field DateTimeField(const HII_QUESTION_VALUE &Value, bool IsDate, UINTN Index) {
  if (IsDate) {
    const EFI_HII_DATE &Date = Value.Value.date;
    if (Index == 0) {
      return {Date.Month, 1, 12, 2};
    }
    if (Index == 1) {
      // The day's bound depends on the month and year now in the value. A month outside 1 to 12 is
      // looked up as January, so DaysInMonth gets a real month.
      return {Date.Day, 1, DaysInMonth(Date.Year, Date.Month == 0 || Date.Month > 12 ? 1 : Date.Month), 2};
    }
    return {Date.Year, 0, 9999, 4};
  }
  const EFI_HII_TIME &Time = Value.Value.time;
  return Index == 0 ? Field{Time.Hour, 0, 23, 2} : Index == 1 ? Field{Time.Minute, 0, 59, 2} : Field{Time.Second, 0, 59, 2};
}

// Number is narrowed to the field's type without a check, so it must already lie within the bounds
// DateTimeField gives.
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
  // Setting bit 0x20 folds upper case into lower: "A" (0x41) becomes 0x61 and yields 10.
  if (Hex && (Character | 0x20) >= u'a' && (Character | 0x20) <= u'f') {
    return (Character | 0x20) - u'a' + 10;
  }
  return -1;
}

// Zeroes a text that held a secret before it is freed.
VOID FreeSecret(CHAR16 *Text, UINTN Characters) {
  if (Text != nullptr) {
    // Characters is the allocated count with the terminator, not the length of the text.
    ZeroMem(Text, Characters * sizeof(CHAR16));
    PoolFree(Text);
  }
}

}  // namespace

VOID ShowInputError(const FormLayout &Layout, bool Shown) {
  const UINTN Third = (Layout.Right - Layout.Left) / 3;
  // PrintAt pads to two columns, so an empty text wipes the marker.
  PrintAt(Layout.Left + Third, Layout.StatusRow, Shown ? ATTR_INPUT_ERROR : 0x00, Shown ? LibraryText(LIB_INPUT_ERROR) : u"",
          2);
}

// Works in two ways: with Edit.Step set it moves the value one step and returns at once, otherwise
// it reads digits until ENTER, an arrow key or ESC. *NewValue is written only on success. Bounds
// come from DateTimeField for dates and times, and from NumericRange for other questions.
EFI_STATUS EditNumber(EditContext &Edit, HII_QUESTION_VALUE *NewValue) {
  FORM_DISPLAY_STATEMENT *Statement = Edit.Statement;
  const EFI_IFR_OP_HEADER *Op = Statement->OpCode;
  const bool IsDate = Op->OpCode == EFI_IFR_DATE_OP;
  const bool IsDateTime = IsDate || Op->OpCode == EFI_IFR_TIME_OP;
  HII_QUESTION_VALUE Value = Statement->StoredValue;
  // The copy must not carry the stored value's buffer pointer into *NewValue, where two owners
  // would share it.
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
      // Dates and times move by one whatever the size of Edit.Step, of which just the sign counts:
      // December goes up to 1, and January down to 12.
      Number = Edit.Step > 0 ? (Number >= Maximum ? Minimum : Number + 1) : (Number <= Minimum ? Maximum : Number - 1);
      SetDateTimeField(Value, IsDate, Edit.Field, UINTN(Number));
    } else {
      // Only Size bytes are meaningful; they land in the low end of the zeroed 64-bit number.
      CopyMem(&Number, &Value.Value, Size);
      if (Signed && Size < 8) {
        const UINT64 SignBit = UINT64(1) << (8 * Size - 1);
        // Extends the sign to 64 bits. For one byte 0xFE the sign bit is 0x80: 0xFE ^ 0x80 is
        // 0x7E, and minus 0x80 that is -2. Eight-byte values already fill the number.
        Number = (Number ^ SignBit) - SignBit;
      }
      const bool Up = Edit.Step > 0;
      if (Signed) {
        const INT64 Now = INT64(Number), Low = INT64(Minimum), High = INT64(Maximum), By = INT64(Step);
        Number = UINT64(Up ? (Now >= High ? Low : (High - Now < By ? High : Now + By))
                           : (Now <= Low ? High : (Now - Low < By ? Low : Now - By)));
      } else {
        // A step that would pass a bound stops on it, and the next one wraps. With 0 to 10 and
        // step 4, 8 goes to 10 and then to 0. Comparing the distance left, not the sum, keeps the
        // unsigned arithmetic from wrapping.
        Number = Up ? (Number >= Maximum ? Minimum : (Maximum - Number < Step ? Maximum : Number + Step))
                    : (Number <= Minimum ? Maximum : (Number - Minimum < Step ? Minimum : Number - Step));
      }
      // Clears the whole union first, so no bytes of the old value remain above Size.
      ZeroMem(&Value.Value, sizeof(Value.Value));
      CopyMem(&Value.Value, &Number, Size);
    }
    // The statement itself moves on too, so a further step starts from this number.
    Statement->StoredValue.Value = Value.Value;
    *NewValue = Value;
    return EFI_SUCCESS;
  }

  // Typed digits, each checked against the bounds as it comes.
  DrawKeyHelp(Edit.Form, *Edit.Layout, Statement, true);
  const UINTN Base = Hex ? 16 : 10;
  // Digits enough for the largest value of each size, such as 3 for 255 or 5 for 65535; hex takes
  // two per byte. The bounds limit the value itself, but leading zeros never exceed them, and
  // Width is what stops those.
  const UINTN Width = IsDateTime ? DateTimeField(Value, IsDate, Edit.Field).Digits
                      : Hex      ? 2 * Size
                                 : (Size == 1 ? 3 : Size == 2 ? 5 : Size == 4 ? 10 : 20) + (Signed ? 1 : 0);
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
    // Digits come out lowest first and are reversed below. Count tells "nothing typed", shown as
    // empty brackets, from a typed 0, which still gives one digit. Leading zeros are not shown.
    for (UINT64 Rest = Number; Count != 0 && (DigitCount == 0 || Rest != 0) && DigitCount < 22; Rest /= Base) {
      Digits[DigitCount++] = u"0123456789abcdef"[Rest % Base];
    }
    while (DigitCount > 0) {
      Shown[At++] = Digits[--DigitCount];
    }
    Shown[At++] = u']';
    Shown[At] = 0;
    // The cursor stands on the closing bracket, where the next digit will appear.
    UINTN CursorColumn = Column + At - 1;
    if (IsDateTime) {
      // The typed digits replace the field inside "[MM/DD/YYYY]" or "[HH:MM:SS]".
      CHAR16 *Full = ValueText(Edit.Form, Statement);
      // Each field before the last takes two digits and a separator, after the opening bracket:
      // month starts at 1, day at 4, year at 7.
      const UINTN Start = 1 + 3 * Edit.Field;
      const UINTN FieldWidth = IsDate && Edit.Field == 2 ? 4 : 2;
      if (Full != nullptr && StrLen(Full) >= Start + FieldWidth) {
        for (UINTN Index = 0; Index < FieldWidth; ++Index) {
          // Shown holds a bracket on either side, so it has At - 2 digits; the rest of the field
          // is blanked. With one digit typed At is 3, and only Index 0 takes a character.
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
    if (Key.UnicodeChar == CHAR_ENTER || Key.ScanCode == SCAN_RIGHT || Key.ScanCode == SCAN_LEFT) {
      // Confirming without any digit counts as a cancel, so the old value stays.
      if (Count == 0) {
        gST->ConOut->EnableCursor(gST->ConOut, FALSE);
        return EFI_ABORTED;
      }
      // The lower bound can only be tested at the end: with a minimum of 10, the "1" of "12" is
      // too small while it is being typed.
      const bool Fits = Signed ? (Negative ? INT64(-INT64(Number)) >= INT64(Minimum) : INT64(Number) <= INT64(Maximum) &&
                                                                                           INT64(Number) >= INT64(Minimum))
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
        // A negative number is stored in two's complement, of which the low Size bytes are copied:
        // -2 in one byte is 0xFE.
        const UINT64 Stored = Negative ? UINT64(-INT64(Number)) : Number;
        ZeroMem(&Value.Value, sizeof(Value.Value));
        CopyMem(&Value.Value, &Stored, Size);
      }
      *NewValue = Value;
      return EFI_SUCCESS;
    }
    if (Key.UnicodeChar == CHAR_BACKSPACE) {
      // Dividing by the base drops the last digit, so 123 becomes 12. Once no digits are left, a
      // further backspace removes the minus sign.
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
    // With bound 255 and 25 typed, a 6 fails because (255 - 6) / 10 is 24, while a 5 passes as 250
    // / 10 is 25. The last test catches a digit that is larger than the bound itself, where the
    // subtraction wraps: 7 against a bound of 5.
    if (Digit < 0 || Count >= Width || Number > (Bound - UINT64(Digit)) / Base || Number * Base + UINT64(Digit) > Bound) {
      ShowInputError(*Edit.Layout, true);
      continue;
    }
    ShowInputError(*Edit.Layout, false);
    Number = Number * Base + UINT64(Digit);
    ++Count;
  }
}

namespace {

// A one-line editor in a pop-up over the statement area; the text is Buffer (Max characters and a NUL).
EFI_STATUS ReadText(EditContext &Edit, const CHAR16 *Prompt, CHAR16 *Buffer, UINTN Min, UINTN Max, bool Secret) {
  const FormLayout &Layout = *Edit.Layout;
  const UINTN Columns = Layout.Right - Layout.Left;
  // Room for the longer of the prompt and the full text, plus one column, cut to what the area
  // holds inside the borders.
  UINTN ScreenSize = TextWidth(Prompt) + 1 > Max + 1 ? TextWidth(Prompt) + 1 : Max + 1;
  if (ScreenSize > Columns - 2) {
    ScreenSize = Columns - 2;
  }
  const UINTN Start = Layout.Left + (Columns - 2 - ScreenSize) / 2;
  const UINTN Top = Layout.MenuTop + (Layout.MenuBottom - 6 - Layout.MenuTop) / 2;
  UINTN Length = StrLen(Buffer);
  UINTN Cursor = Length;
  DrawKeyHelp(Edit.Form, Layout, Edit.Statement, true);
  gST->ConOut->EnableCursor(gST->ConOut, TRUE);
  for (;;) {
    DrawBox(Start, Start + ScreenSize + 2, Top, Top + 4, ATTR_MENU);
    PrintAt(Start + 1, Top + 1, ATTR_MENU, Prompt, ScreenSize);
    CHAR16 Shown[256];
    const UINTN Room = ScreenSize - 1 < 255 ? ScreenSize - 1 : 255;
    // A text longer than the field shows its tail: 30 characters in 20 columns start at character
    // 10.
    const UINTN First = Length > Room ? Length - Room : 0;
    UINTN At = 0;
    for (UINTN Index = First; Index < Length; ++Index) {
      Shown[At++] = Secret ? u'*' : Buffer[Index];
    }
    Shown[At] = 0;
    PrintAt(Start + 2, Top + 2, ATTR_FIELD, Shown, Room);
    // Clears the screen copy of the text on every pass, before waiting for the next key.
    SetMem(Shown, sizeof(Shown), 0);
    gST->ConOut->SetCursorPosition(gST->ConOut, Start + 2 + Cursor - First, Top + 2);
    EFI_INPUT_KEY Key{};
    WaitForKey(&Key, nullptr);
    if (Key.ScanCode == SCAN_ESC) {
      gST->ConOut->EnableCursor(gST->ConOut, FALSE);
      return EFI_DEVICE_ERROR;
    }
    if (Key.ScanCode == SCAN_LEFT) {
      Cursor = Cursor > 0 ? Cursor - 1 : 0;
    } else if (Key.ScanCode == SCAN_RIGHT) {
      Cursor = Cursor < Length ? Cursor + 1 : Length;
    } else if (Key.ScanCode == SCAN_DELETE && Cursor < Length) {
      // The count takes in the terminator: in "abc" with the cursor on "b", "c" and the NUL move
      // down. Source and target overlap, which CopyMem allows.
      CopyMem(Buffer + Cursor, Buffer + Cursor + 1, (Length - Cursor) * sizeof(CHAR16));
      --Length;
    } else if (Key.UnicodeChar == CHAR_BACKSPACE && Cursor > 0) {
      CopyMem(Buffer + Cursor - 1, Buffer + Cursor, (Length - Cursor + 1) * sizeof(CHAR16));
      --Length;
      --Cursor;
    } else if (Key.UnicodeChar == CHAR_ENTER) {
      gST->ConOut->EnableCursor(gST->ConOut, FALSE);
      // A text that is too short ends the edit after the message; it is not offered again for
      // correction. Both callers turn this error into EFI_ABORTED.
      if (Length < Min) {
        ShowMessage(EngineText(STR_NOT_ENOUGH));
        return EFI_DEVICE_ERROR;
      }
      return EFI_SUCCESS;
    } else if (Key.UnicodeChar >= u' ' && Length < Max) {
      // Opens a gap by moving the tail and its terminator up one. Length below Max ensures that
      // the buffer, with room for Max characters and a NUL, can take it.
      CopyMem(Buffer + Cursor + 1, Buffer + Cursor, (Length - Cursor + 1) * sizeof(CHAR16));
      Buffer[Cursor++] = Key.UnicodeChar;
      ++Length;
    }
  }
}

}  // namespace

// Edits a copy of the stored text, so a cancel leaves the statement as it was. On success the
// caller owns NewValue->Buffer. A stored string id of 0 makes HiiStoreString create a new id.
EFI_STATUS EditText(EditContext &Edit, HII_QUESTION_VALUE *NewValue) {
  const UINT8 *Op = reinterpret_cast<const UINT8 *>(Edit.Statement->OpCode);
  const HII_QUESTION_VALUE &Stored = Edit.Statement->StoredValue;
  // The buffer is sized from both the question and the browser's value, whichever is larger.
  const UINTN Max = Op[14];
  // With a maximum of 20 characters and a stored value of 60 bytes, Room is 30 + 1 elements, so
  // the stored text fits whole.
  const UINTN Room = (Max > Stored.BufferLen / 2 ? Max : Stored.BufferLen / 2) + 1;
  CHAR16 *Buffer = static_cast<CHAR16 *>(PoolAllocZero(Room * sizeof(CHAR16)));
  if (Buffer == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (Stored.Buffer != nullptr) {
    CopyMem(Buffer, Stored.Buffer, Stored.BufferLen < (Room - 1) * 2 ? Stored.BufferLen : (Room - 1) * 2);
  }
  EFI_STATUS Status = ReadText(Edit, EngineText(STR_TYPE_DATA), Buffer, Op[13], Max, false);
  if (!EFI_ERROR(Status)) {
    NewValue->Type = EFI_IFR_TYPE_STRING;
    NewValue->BufferLen = Stored.BufferLen;
    // One character more than BufferLen says, so the text stays terminated even when it fills the
    // browser's size.
    NewValue->Buffer = static_cast<UINT8 *>(PoolAllocZero(UINTN(Stored.BufferLen) + sizeof(CHAR16)));
    if (NewValue->Buffer == nullptr) {
      Status = EFI_OUT_OF_RESOURCES;
    } else {
      CopyMem(NewValue->Buffer, Buffer, StrLen(Buffer) * 2 < Stored.BufferLen ? StrLen(Buffer) * 2 : Stored.BufferLen);
      // The text also goes into the form's strings, under the id the question had, for drivers that read it
      // there; the browser keeps the id, so edits reuse one.
      NewValue->Value.string = HiiStoreString(Edit.Form->HiiHandle, Stored.Value.string, Buffer);
    }
  }
  PoolFree(Buffer);
  // Every failure, lack of memory included, reaches the caller as EFI_ABORTED.
  return EFI_ERROR(Status) ? EFI_ABORTED : EFI_SUCCESS;
}

// Asks for the old password if one is set, then for the new one twice. Status carries the outcome
// through: after the first failure the remaining prompts are skipped and control falls through to
// the cleanup. The caller owns the returned buffer, which holds the password in clear.
EFI_STATUS EditPassword(EditContext &Edit, HII_QUESTION_VALUE *NewValue) {
  FORM_DISPLAY_STATEMENT *Statement = Edit.Statement;
  if (Statement->CheckPassword == nullptr) {
    ShowMessage(EngineText(STR_NO_INTERACTIVE));
    return EFI_ABORTED;
  }
  const UINT8 *Op = reinterpret_cast<const UINT8 *>(Statement->OpCode);
  const UINTN Min = Read16(Op + 13);
  const UINTN Max = Read16(Op + 15);
  const UINTN Room = Max + 1;
  CHAR16 *Old = static_cast<CHAR16 *>(PoolAllocZero(Room * sizeof(CHAR16)));
  CHAR16 *New = static_cast<CHAR16 *>(PoolAllocZero(Room * sizeof(CHAR16)));
  CHAR16 *Confirm = static_cast<CHAR16 *>(PoolAllocZero(Room * sizeof(CHAR16)));
  // The three allocations are tested together; FreeSecret ignores NULL, so a partial failure needs
  // no cleanup of its own.
  EFI_STATUS Status = Old == nullptr || New == nullptr || Confirm == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
  CHAR16 Empty[] = u"";
  // An accepted empty password is taken to mean that none is set, and the old one is not asked
  // for.
  if (!EFI_ERROR(Status) && EFI_ERROR(Statement->CheckPassword(Edit.Form, Statement, Empty))) {
    // A password is set: the old one first.
    Status = ReadText(Edit, EngineText(STR_TYPE_PASSWORD), Old, 0, Max, true);
    if (!EFI_ERROR(Status) && EFI_ERROR(Statement->CheckPassword(Edit.Form, Statement, Old))) {
      ShowMessage(EngineText(STR_INCORRECT_PASSWORD));
      Status = EFI_NOT_READY;
    }
  }
  if (!EFI_ERROR(Status)) {
    Status = ReadText(Edit, EngineText(STR_TYPE_NEW_PASSWORD), New, Min, Max, true);
  }
  if (!EFI_ERROR(Status)) {
    Status = ReadText(Edit, EngineText(STR_CONFIRM_PASSWORD), Confirm, Min, Max, true);
  }
  if (!EFI_ERROR(Status) && StrCompare(New, Confirm) != 0) {
    ShowMessage(EngineText(STR_PASSWORDS_DIFFER));
    Status = EFI_INVALID_PARAMETER;
  }
  if (!EFI_ERROR(Status)) {
    // The new password goes to the browser only, never into the form's strings.
    NewValue->Type = EFI_IFR_TYPE_STRING;
    NewValue->BufferLen = UINT16(Max * sizeof(CHAR16));
    // Room is one character more than BufferLen covers, so a password of full length is still
    // terminated.
    NewValue->Buffer = static_cast<UINT8 *>(PoolAllocZero(Room * sizeof(CHAR16)));
    if (NewValue->Buffer == nullptr) {
      Status = EFI_OUT_OF_RESOURCES;
    } else {
      CopyMem(NewValue->Buffer, New, StrLen(New) * sizeof(CHAR16));
    }
  }
  // Any failure, a cancelled prompt or a mismatch included, ends with one call without a password;
  // success makes no such call.
  if (EFI_ERROR(Status)) {
    Statement->CheckPassword(Edit.Form, Statement, nullptr);
  }
  // All three are wiped on success as well as on failure.
  FreeSecret(Old, Room);
  FreeSecret(New, Room);
  FreeSecret(Confirm, Room);
  return EFI_ERROR(Status) ? EFI_ABORTED : EFI_SUCCESS;
}

EFI_STATUS SelectOption(EditContext &Edit, HII_QUESTION_VALUE *NewValue) {
  FORM_DISPLAY_STATEMENT *Statement = Edit.Statement;
  const bool Ordered = Statement->OpCode->OpCode == EFI_IFR_ORDERED_LIST_OP;
  // A private array of the options: the browser's list stays as it is.
  EFI_IFR_ONE_OF_OPTION *Options[64];
  UINTN Count = 0;
  for (EFI_LIST_ENTRY *Link = Statement->Options.ForwardLink; Link != &Statement->Options && Count < 64;
       Link = Link->ForwardLink) {
    // Link sits inside its record, so subtracting its offset gives the record's start. The loop
    // stops at 64 options, the size of the arrays; later ones are not listed.
    Options[Count++] = reinterpret_cast<QUESTION_OPTION_RECORD *>(reinterpret_cast<UINT8 *>(Link) -
                                                                   OFFSET_OF(QUESTION_OPTION_RECORD, Link))
                           ->ChoiceOpCode;
  }
  if (Count == 0) {
    return EFI_ABORTED;
  }
  const HII_QUESTION_VALUE &Stored = Statement->StoredValue;
  // Types 0 to 3 are 1, 2, 4 and 8 bytes wide; any other type is compared by one byte. The first
  // option's type is used for the whole list.
  const UINTN Size = UINTN(1) << (Options[0]->Type > 3 ? 0 : Options[0]->Type);
  UINTN Shown = Count;
  if (Ordered) {
    // The stored order; options it does not name follow.
    EFI_IFR_ONE_OF_OPTION *Sorted[64];
    UINTN Placed = 0;
    const UINTN Elements = Stored.Buffer == nullptr ? 0 : Stored.BufferLen / Size;
    for (UINTN Element = 0; Element < Elements; ++Element) {
      UINT64 Value = 0;
      CopyMem(&Value, Stored.Buffer + Element * Size, Size);
      // A zero element ends the stored order, even when the buffer goes on.
      if (Value == 0) {
        break;
      }
      for (UINTN Index = 0; Index < Count; ++Index) {
        UINT64 Option = 0;
        if (Options[Index] == nullptr) {
          continue;
        }
        CopyMem(&Option, &Options[Index]->Value, Size);
        if (Option == Value) {
          Sorted[Placed++] = Options[Index];
          // A placed option is taken out, so a value stored twice cannot place it twice. Placed
          // therefore never passes Count.
          Options[Index] = nullptr;
          break;
        }
      }
    }
    // The leftovers keep their list order. After this loop Sorted holds exactly Count entries, as
    // the copy below needs.
    for (UINTN Index = 0; Index < Count; ++Index) {
      if (Options[Index] != nullptr) {
        Sorted[Placed++] = Options[Index];
      }
    }
    CopyMem(Options, Sorted, Count * sizeof(Options[0]));
  }
  UINTN Highlight = 0;
  if (!Ordered) {
    for (UINTN Index = 0; Index < Count; ++Index) {
      UINT64 Option = 0, Value = 0;
      CopyMem(&Option, &Options[Index]->Value, Size);
      CopyMem(&Value, &Stored.Value, Size);
      if (Option == Value) {
        Highlight = Index;
      }
    }
  }
  const UINTN Original = Highlight;
  const FormLayout &Layout = *Edit.Layout;
  DrawKeyHelp(Edit.Form, Layout, Statement, true);
  UINTN Width = 0;
  for (UINTN Index = 0; Index < Count; ++Index) {
    CHAR16 *Text = OptionText(Edit.Form, Options[Index]);
    Width = TextWidth(Text) > Width ? TextWidth(Text) : Width;
    PoolFree(Text);
  }
  const UINTN Columns = Layout.Right - Layout.Left;
  // Two columns are added to the widest option. In an area 80 columns wide the inner width is at
  // most 74, and 76 with the borders.
  Width = Width + 2 > Columns - 4 ? Columns - 6 : Width + 2;
  const UINTN Rows = Layout.MenuBottom - Layout.MenuTop;
  // Two rows are kept for the borders; options that do not fit are reached by scrolling.
  if (Shown > Rows - 2) {
    Shown = Rows - 2;
  }
  const UINTN Start = Layout.Left + (Columns - Width - 2) / 2;
  const UINTN Top = Layout.MenuTop + (Rows - Shown - 2) / 2;
  UINTN First = 0;
  for (;;) {
    // The window moves just far enough to hold the highlight: with 5 rows shown from 0, going to
    // option 5 makes First 1.
    if (Highlight < First) {
      First = Highlight;
    } else if (Highlight >= First + Shown) {
      First = Highlight - Shown + 1;
    }
    DrawBox(Start, Start + Width + 2, Top, Top + Shown + 2, ATTR_POPUP);
    // The arrows are painted over the border after the box, and tell that options lie above or
    // below the window.
    if (First > 0) {
      PrintAt(Start + (Width + 2) / 2, Top, ATTR_POPUP, u"\x25B2", 1);
    }
    if (First + Shown < Count) {
      PrintAt(Start + (Width + 2) / 2, Top + Shown + 1, ATTR_POPUP, u"\x25BC", 1);
    }
    for (UINTN Line = 0; Line < Shown; ++Line) {
      CHAR16 *Text = OptionText(Edit.Form, Options[First + Line]);
      PrintAt(Start + 1, Top + 1 + Line, First + Line == Highlight ? ATTR_POPUP_HIGHLIGHT : ATTR_POPUP, Text, Width);
      PoolFree(Text);
    }
    EFI_INPUT_KEY Key{};
    WaitForKey(&Key, nullptr);
    if (Key.ScanCode == SCAN_ESC) {
      return EFI_ABORTED;
    }
    if (Key.ScanCode == SCAN_UP && Highlight > 0) {
      --Highlight;
    } else if (Key.ScanCode == SCAN_DOWN && Highlight + 1 < Count) {
      ++Highlight;
    } else if (Ordered && (Key.UnicodeChar == u'+' || Key.UnicodeChar == u'-')) {
      const bool Up = Key.UnicodeChar == u'+';
      // "+" moves the option towards the top and "-" towards the end. The highlight goes with it,
      // so repeated keys keep moving the same option.
      if (Up ? Highlight > 0 : Highlight + 1 < Count) {
        const UINTN Other = Up ? Highlight - 1 : Highlight + 1;
        EFI_IFR_ONE_OF_OPTION *Moved = Options[Highlight];
        Options[Highlight] = Options[Other];
        Options[Other] = Moved;
        Highlight = Other;
      }
    } else if (Key.UnicodeChar == CHAR_ENTER) {
      if (!Ordered) {
        // Choosing the option highlighted at the start is reported as a cancel, so the caller sees
        // no change.
        if (Highlight == Original) {
          return EFI_ABORTED;
        }
        *NewValue = Stored;
        // The struct copy above also took the stored buffer pointer, which must not be shared.
        NewValue->Buffer = nullptr;
        ZeroMem(&NewValue->Value, sizeof(NewValue->Value));
        CopyMem(&NewValue->Value, &Options[Highlight]->Value, Size);
        return EFI_SUCCESS;
      }
      // The new order, bounded by the browser's buffer.
      NewValue->Type = EFI_IFR_TYPE_BUFFER;
      NewValue->BufferLen = Stored.BufferLen;
      NewValue->Buffer = static_cast<UINT8 *>(PoolAllocZero(Stored.BufferLen + 1));
      if (NewValue->Buffer == nullptr) {
        return EFI_OUT_OF_RESOURCES;
      }
      // Only whole elements that fit are written: 8 bytes at Size 2 hold the first four options.
      // With fewer options the zeroed tail stays, and is read as the end of the order when the
      // list is next opened.
      for (UINTN Index = 0; Index < Count && (Index + 1) * Size <= Stored.BufferLen; ++Index) {
        CopyMem(NewValue->Buffer + Index * Size, &Options[Index]->Value, Size);
      }
      return EFI_SUCCESS;
    }
  }
}
