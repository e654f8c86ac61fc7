// Reading and writing question values where they live, and applying defaults.
#include "Values.h"

namespace Browser {
namespace {

bool IsBuffered(const Statement &Item) {
  return Item.ValueType == EFI_IFR_TYPE_STRING || Item.ValueType == EFI_IFR_TYPE_BUFFER;
}

bool UsesClock(FormSet &Set, const Statement &Item) {
  return (Item.Kind == EFI_IFR_DATE_OP || Item.Kind == EFI_IFR_TIME_OP) &&
         (Set.Ifr[Item.OpCode + 13] & EFI_QF_DATE_STORAGE) == QF_DATE_STORAGE_TIME;
}

// The bytes of the value in its storage, or NULL for a question the browser keeps itself.
UINT8 *PlaceOf(FormSet &Set, const Statement &Item) {
  return Item.Storage == kNoStorage ? nullptr : Set.Storages[Item.Storage].Edit + Item.Offset;
}

bool ReadClock(const Statement &Item, HII_QUESTION_VALUE *Value) {
  EFI_TIME Now{};
  if (EFI_ERROR(gBrowserRt->GetTime(&Now, nullptr))) {
    // Fields that cannot be read show as unknown.
    Now.Year = 0xFF;
    Now.Month = Now.Day = Now.Hour = Now.Minute = Now.Second = 0xFF;
  }
  if (Item.Kind == EFI_IFR_DATE_OP) {
    Value->Value.date = {Now.Year, Now.Month, Now.Day};
  } else {
    Value->Value.time = {Now.Hour, Now.Minute, Now.Second};
  }
  return true;
}

bool WriteClock(const Statement &Item, const HII_QUESTION_VALUE &Value) {
  EFI_TIME Now{};
  if (EFI_ERROR(gBrowserRt->GetTime(&Now, nullptr))) {
    return false;
  }
  if (Item.Kind == EFI_IFR_DATE_OP) {
    Now.Year = Value.Value.date.Year;
    Now.Month = Value.Value.date.Month;
    Now.Day = Value.Value.date.Day;
  } else {
    Now.Hour = Value.Value.time.Hour;
    Now.Minute = Value.Value.time.Minute;
    Now.Second = Value.Value.time.Second;
  }
  return !EFI_ERROR(gBrowserRt->SetTime(&Now));
}

}  // namespace

bool ReadValue(FormSet &Set, const Statement &Item, HII_QUESTION_VALUE *Value) {
  *Value = HII_QUESTION_VALUE{};
  Value->Type = Item.ValueType;
  if (Item.Width == 0 && Item.ValueType != EFI_IFR_TYPE_ACTION && Item.ValueType != EFI_IFR_TYPE_REF) {
    return false;
  }
  if (UsesClock(Set, Item)) {
    return ReadClock(Item, Value);
  }
  const UINT8 *Place = PlaceOf(Set, Item);
  if (!IsBuffered(Item)) {
    if (Place != nullptr) {
      Copy(&Value->Value, Place, Item.Width);
    } else {
      Value->Value = Item.Value.Value;
    }
    return true;
  }
  // Texts get room for their terminator beyond BufferLen, which the display engine relies on.
  Value->Buffer = static_cast<UINT8 *>(AllocateZero(UINTN(Item.Width) + sizeof(CHAR16)));
  if (Value->Buffer == nullptr) {
    return false;
  }
  Value->BufferLen = Item.Width;
  Value->Value = Item.Value.Value;  // a string question's text id in the form's strings, once it has one
  const UINT8 *From = Place != nullptr ? Place : Item.Value.Buffer;
  if (From != nullptr) {
    Copy(Value->Buffer, From, Item.Width);
  }
  return true;
}

bool WriteValue(FormSet &Set, Statement &Item, const HII_QUESTION_VALUE &Value) {
  if (UsesClock(Set, Item)) {
    return WriteClock(Item, Value);
  }
  UINT8 *Place = PlaceOf(Set, Item);
  if (!IsBuffered(Item)) {
    if (Place != nullptr) {
      Copy(Place, &Value.Value, Item.Width);
    } else {
      Item.Value.Value = Value.Value;
    }
    return true;
  }
  if (Value.Buffer == nullptr) {
    return false;
  }
  Item.Value.Value = Value.Value;
  if (Place == nullptr) {
    if (Item.Value.Buffer == nullptr) {
      Item.Value.Buffer = static_cast<UINT8 *>(AllocateZero(Item.Width));
      if (Item.Value.Buffer == nullptr) {
        return false;
      }
      Item.Value.BufferLen = Item.Width;
    }
    Place = Item.Value.Buffer;
  }
  const UINTN Size = Value.BufferLen < Item.Width ? Value.BufferLen : Item.Width;
  Copy(Place, Value.Buffer, Size);
  Zero(Place + Size, Item.Width - Size);
  return true;
}

bool NumberOf(FormSet &Set, EFI_QUESTION_ID QuestionId, UINT64 *Number) {
  Statement *Item = FindQuestion(Set, QuestionId);
  if (Item == nullptr || IsBuffered(*Item) || Item->Width == 0 || Item->Width > 8 || Item->Kind == EFI_IFR_DATE_OP ||
      Item->Kind == EFI_IFR_TIME_OP) {
    return false;
  }
  HII_QUESTION_VALUE Value;
  if (!ReadValue(Set, *Item, &Value)) {
    return false;
  }
  *Number = 0;
  Copy(Number, &Value.Value, Item->Width);
  return true;
}

bool ApplyDefaults(FormSet &Set, EFI_DEFAULT_ID DefaultId, UINT32 FormIndex, UINT32 StorageIndex) {
  const auto Outside = [&](const Statement &Item) {
    return (FormIndex != kNone && Item.Form != FormIndex) || (StorageIndex != kNone && Item.Storage != StorageIndex);
  };
  bool Changed = false;
  for (UINTN Index = 0; Index < Set.Defaults.Count(); ++Index) {
    const Default &Given = Set.Defaults[Index];
    Statement &Item = Set.Statements[Given.Statement];
    if (Given.DefaultId != DefaultId || Outside(Item) || IsBuffered(Item) || Item.Width == 0 || Item.Width > 8) {
      continue;
    }
    HII_QUESTION_VALUE Old;
    if (!ReadValue(Set, Item, &Old)) {
      continue;
    }
    HII_QUESTION_VALUE New = Old;
    Zero(&New.Value, sizeof(New.Value));
    Copy(&New.Value, &Given.Value, Item.Width);
    if (CompareMem(&Old.Value, &New.Value, Item.Width) != 0 && WriteValue(Set, Item, New)) {
      Changed = true;
    }
  }
  // Check boxes carry their defaults in their flags.
  for (UINTN Index = 0; Index < Set.Statements.Count(); ++Index) {
    Statement &Item = Set.Statements[Index];
    if (Item.Kind != EFI_IFR_CHECKBOX_OP || Outside(Item) || DefaultId > 1) {
      continue;
    }
    const UINT8 Flags = Set.Ifr[Item.OpCode + 13];
    HII_QUESTION_VALUE Value;
    if (!ReadValue(Set, Item, &Value)) {
      continue;
    }
    const BOOLEAN Wanted = (Flags & (DefaultId == 0 ? EFI_IFR_CHECKBOX_DEFAULT : EFI_IFR_CHECKBOX_DEFAULT_MFG)) != 0;
    if (Value.Value.b != Wanted) {
      Value.Value.b = Wanted;
      Changed = WriteValue(Set, Item, Value) || Changed;
    }
  }
  return Changed;
}

}  // namespace Browser
