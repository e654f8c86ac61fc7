// The texts of question values as the option column shows them.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/HiiLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>

#include "Engine.h"

namespace {

// Returns a pool copy so that fixed texts and stack buffers leave here in the same form as
// looked-up strings, and the caller can free any of them alike. StrSize counts bytes with the NUL.
CHAR16 *Duplicate(const CHAR16 *Text) {
  return static_cast<CHAR16 *>(PoolAllocCopy(StrSize(Text), Text));
}

// Writes exactly Digits characters at At and returns the place after them. It adds no NUL, so
// callers chain calls with separators and end the text themselves; 7 in two digits gives 07.
CHAR16 *TwoDigits(CHAR16 *At, UINTN Value, UINTN Digits) {
  if (Value == 0xFF || (Digits == 4 && Value == 0xFFFF)) {
    for (UINTN Index = 0; Index < Digits; ++Index) {
      *At++ = u'?';
    }
    return At;
  }
  // The remainder yields the lowest digit first, so the field is filled from right to left; higher
  // digits that do not fit are dropped.
  for (UINTN Index = Digits; Index > 0; --Index) {
    At[Index - 1] = CHAR16(u'0' + Value % 10);
    Value /= 10;
  }
  return At + Digits;
}

}  // namespace

// Widens an option's value to 64 bits for comparison. The value is little-endian, so copying its
// low bytes into a zeroed number is enough; types not named here are read as 8 bytes.
UINT64 OptionValue(const EFI_IFR_ONE_OF_OPTION *Option) {
  UINT64 Value = 0;
  const UINTN Size = Option->Type == EFI_IFR_TYPE_NUM_SIZE_8 || Option->Type == EFI_IFR_TYPE_BOOLEAN ? 1
                     : Option->Type == EFI_IFR_TYPE_NUM_SIZE_16                                      ? 2
                     : Option->Type == EFI_IFR_TYPE_NUM_SIZE_32                                      ? 4
                                                                                                     : 8;
  CopyMem(&Value, &Option->Value, Size);
  return Value;
}

// A missing id or handle gives an empty text and a failed lookup gives "!", so null comes back
// only when the pool is exhausted. The caller frees the result.
CHAR16 *LookupFormString(FORM_DISPLAY_FORM_DATA *Form, EFI_STRING_ID Id) {
  if (Id == 0 || Form->HiiHandle == nullptr) {
    return Duplicate(u"");
  }
  CHAR16 *Text = HiiLookupString(Form->HiiHandle, Id, nullptr);
  return Text != nullptr ? Text : Duplicate(u"!");
}

CHAR16 *OptionText(FORM_DISPLAY_FORM_DATA *Form, const EFI_IFR_ONE_OF_OPTION *Option) {
  return LookupFormString(Form, Option->Option);
}

// Reads the bounds straight from the opcode: flags in byte 13, then minimum, maximum and step
// packed from byte 14. Size bits of 2 mean 4-byte fields at 14, 18 and 22. Only a numeric opcode
// can be signed.
VOID NumericRange(const EFI_IFR_OP_HEADER *Op, UINT64 *Minimum, UINT64 *Maximum, UINT64 *Step, bool *Signed, bool *Hex,
                  UINTN *Size) {
  const UINT8 *Bytes = reinterpret_cast<const UINT8 *>(Op);
  const UINT8 Flags = Bytes[13];
  *Size = UINTN(1) << (Flags & EFI_IFR_NUMERIC_SIZE);
  *Signed = Op->OpCode == EFI_IFR_NUMERIC_OP && (Flags & EFI_IFR_DISPLAY) == EFI_IFR_DISPLAY_INT_DEC;
  *Hex = (Flags & EFI_IFR_DISPLAY) == EFI_IFR_DISPLAY_UINT_HEX;
  *Minimum = *Maximum = *Step = 0;
  CopyMem(Minimum, Bytes + 14, *Size);
  CopyMem(Maximum, Bytes + 14 + *Size, *Size);
  CopyMem(Step, Bytes + 14 + 2 * *Size, *Size);
  // Eight bytes are handled apart because shifting a 64-bit number by 64 is undefined. Two bytes
  // give 0xFFFF.
  const UINT64 Full = *Size == 8 ? ~UINT64(0) : (UINT64(1) << (8 * *Size)) - 1;
  // Two zero bounds count as no limit given, so a one-byte field gets a maximum of 255, or 127
  // when signed.
  if (*Minimum == 0 && *Maximum == 0) {
    *Maximum = *Signed ? Full >> 1 : Full;
  }
  // For one byte, 0xF6 ^ 0x80 is 0x76, and less 0x80 that is -10. The bounds stay in unsigned
  // variables, so a caller must compare them as signed when Signed is set.
  if (*Signed && *Size < 8) {
    // Sign-extend the bounds of the size.
    const UINT64 SignBit = UINT64(1) << (8 * *Size - 1);
    *Minimum = (*Minimum ^ SignBit) - SignBit;
    *Maximum = (*Maximum ^ SignBit) - SignBit;
  }
}

// The year matters only for February: 2000 has 29 days there, 1900 has 28. A month outside 1 to 12
// gets 31.
UINTN DaysInMonth(UINTN Year, UINTN Month) {
  if (Month == 2) {
    return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0 ? 29 : 28;
  }
  return Month == 4 || Month == 6 || Month == 9 || Month == 11 ? 30 : 31;
}

// Builds the text for one statement from its stored value, in pool memory the caller frees. Null
// means that the opcode has no value text or that memory ran out.
CHAR16 *ValueText(FORM_DISPLAY_FORM_DATA *Form, FORM_DISPLAY_STATEMENT *Statement) {
  const EFI_IFR_OP_HEADER *Op = Statement->OpCode;
  const HII_QUESTION_VALUE &Value = Statement->StoredValue;
  CHAR16 Text[64];
  switch (Op->OpCode) {
    case EFI_IFR_CHECKBOX_OP:
      return Duplicate(Value.Value.b ? u"[X]" : u"[ ]");
    case EFI_IFR_NUMERIC_OP: {
      UINT64 Minimum, Maximum, Step, Number = 0;
      bool Signed, Hex;
      UINTN Size;
      NumericRange(Op, &Minimum, &Maximum, &Step, &Signed, &Hex, &Size);
      // Only the question's own width is copied, so other bytes of the value union cannot leak
      // into the number.
      CopyMem(&Number, &Value.Value, Size);
      if (Hex) {
        // Hexadecimal values show in lower case.
        CHAR16 *At = Text;
        *At++ = u'[';
        // Starting at one digit makes zero show as [0]. For 0x1A3 the shifts by 4 and 8 leave
        // something and the shift by 12 does not, so Digits ends at 3. Testing Digits first keeps
        // the shift below 64.
        UINTN Digits = 1;
        while (Digits < 16 && (Number >> (4 * Digits)) != 0) {
          ++Digits;
        }
        while (Digits-- > 0) {
          *At++ = u"0123456789abcdef"[(Number >> (4 * Digits)) & 0xF];
        }
        *At++ = u']';
        *At = 0;
      } else if (Signed) {
        // Same sign extension as in NumericRange: a two-byte 0xFFFE becomes -2.
        const UINT64 SignBit = UINT64(1) << (8 * Size - 1);
        const INT64 Signed64 = Size == 8 ? INT64(Number) : INT64((Number ^ SignBit) - SignBit);
        UnicodeFormat(Text, sizeof(Text), u"[%ld]", Signed64);
      } else {
        UnicodeFormat(Text, sizeof(Text), u"[%lu]", Number);
      }
      return Duplicate(Text);
    }
    case EFI_IFR_ONE_OF_OP: {
      // Holds the first option until a match replaces it, so a stored value that fits no option
      // shows the first one's name.
      const EFI_IFR_ONE_OF_OPTION *First = nullptr;
      for (EFI_LIST_ENTRY *Link = Statement->Options.ForwardLink; Link != &Statement->Options;
           Link = Link->ForwardLink) {
        const QUESTION_OPTION_RECORD *Record = reinterpret_cast<QUESTION_OPTION_RECORD *>(
            reinterpret_cast<UINT8 *>(Link) - OFFSET_OF(QUESTION_OPTION_RECORD, Link));
        UINT64 Number = 0;
        CopyMem(&Number, &Value.Value, sizeof(Number) < sizeof(Value.Value) ? sizeof(Number) : 8);
        // Types 0, 1 and 2 keep 8, 16 and 32 bits, so type 1 gives 0xFFFF. From the 64-bit type up
        // the whole number is compared, which also avoids a shift by 64.
        const UINT64 Mask = Value.Type >= EFI_IFR_TYPE_NUM_SIZE_64 ? ~UINT64(0) : (UINT64(1) << (8 << Value.Type)) - 1;
        First = First == nullptr ? Record->ChoiceOpCode : First;
        if (OptionValue(Record->ChoiceOpCode) == (Number & Mask)) {
          First = Record->ChoiceOpCode;
          break;
        }
      }
      if (First == nullptr) {
        return Duplicate(u"<>");
      }
      CHAR16 *Name = OptionText(Form, First);
      UnicodeFormat(Text, sizeof(Text), u"<%s>", Name);
      PoolFree(Name);
      return Duplicate(Text);
    }
    case EFI_IFR_ORDERED_LIST_OP: {
      // The first element; the rest follow on their own lines.
      const UINT8 Type =
          Statement->Options.ForwardLink == &Statement->Options
              ? 0
              : reinterpret_cast<QUESTION_OPTION_RECORD *>(reinterpret_cast<UINT8 *>(Statement->Options.ForwardLink) -
                                                           OFFSET_OF(QUESTION_OPTION_RECORD, Link))
                    ->ChoiceOpCode->Type;
      // Elements are as wide as the first option's type: numeric types 0 to 3 give 1, 2, 4 and 8
      // bytes. An empty option list counts as type 0.
      const UINTN Size = UINTN(1) << Type;
      UINT64 Element = 0;
      // A missing or too short buffer leaves the element at 0, which is then looked up like any
      // other value.
      if (Value.Buffer != nullptr && Value.BufferLen >= Size) {
        CopyMem(&Element, Value.Buffer, Size);
      }
      for (EFI_LIST_ENTRY *Link = Statement->Options.ForwardLink; Link != &Statement->Options;
           Link = Link->ForwardLink) {
        const QUESTION_OPTION_RECORD *Record = reinterpret_cast<QUESTION_OPTION_RECORD *>(
            reinterpret_cast<UINT8 *>(Link) - OFFSET_OF(QUESTION_OPTION_RECORD, Link));
        // There is no fallback here as there is for a one-of: an element without an option ends as
        // "<>".
        if (OptionValue(Record->ChoiceOpCode) == Element) {
          CHAR16 *Name = OptionText(Form, Record->ChoiceOpCode);
          UnicodeFormat(Text, sizeof(Text), u"<%s>", Name);
          PoolFree(Name);
          return Duplicate(Text);
        }
      }
      return Duplicate(u"<>");
    }
    case EFI_IFR_STRING_OP: {
      const CHAR16 *Stored = reinterpret_cast<const CHAR16 *>(Value.Buffer);
      if (Stored == nullptr || Stored[0] == 0) {
        return Duplicate(u"_");
      }
      // BufferLen is in bytes and need not include a NUL; the extra zeroed character ends the text
      // even when the buffer is full.
      CHAR16 *Copy = static_cast<CHAR16 *>(PoolAllocZero(UINTN(Value.BufferLen) + sizeof(CHAR16)));
      if (Copy != nullptr) {
        CopyMem(Copy, Stored, Value.BufferLen);
      }
      return Copy;
    }
    // 7 March 2025 shows as [03/07/2025]; an unset field shows question marks in its place.
    case EFI_IFR_DATE_OP: {
      CHAR16 *At = Text;
      *At++ = u'[';
      At = TwoDigits(At, Value.Value.date.Month, 2);
      *At++ = u'/';
      At = TwoDigits(At, Value.Value.date.Day, 2);
      *At++ = u'/';
      At = TwoDigits(At, Value.Value.date.Year, 4);
      *At++ = u']';
      *At = 0;
      return Duplicate(Text);
    }
    case EFI_IFR_TIME_OP: {
      CHAR16 *At = Text;
      *At++ = u'[';
      At = TwoDigits(At, Value.Value.time.Hour, 2);
      *At++ = u':';
      At = TwoDigits(At, Value.Value.time.Minute, 2);
      *At++ = u':';
      At = TwoDigits(At, Value.Value.time.Second, 2);
      *At++ = u']';
      *At = 0;
      return Duplicate(Text);
    }
    case EFI_IFR_TEXT_OP:
      // The id of the second text sits in bytes 6 and 7, which a shorter opcode does not have. An
      // id of 0 still gives an empty text, not null.
      return Op->Length >= sizeof(EFI_IFR_TEXT)
                 ? LookupFormString(Form, Read16(reinterpret_cast<const UINT8 *>(Op) + 6))
                 : nullptr;
    default:
      return nullptr;
  }
}
