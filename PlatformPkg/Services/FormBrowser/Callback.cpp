// The driver's callbacks for the questions that ask for them.
#include "Browser.h"
#include "Storage.h"

namespace Browser {

EFI_STATUS QuestionCallback(Session &S, EFI_BROWSER_ACTION Action, Statement &Item, HII_QUESTION_VALUE *Value,
                            EFI_BROWSER_ACTION_REQUEST *Request) {
  if (Item.Kind == EFI_IFR_PASSWORD_OP) {
    // Only a change carries the text; opening and reading the form tell the driver of none.
    const bool Changing = Action == EFI_BROWSER_ACTION_CHANGING || Action == EFI_BROWSER_ACTION_CHANGED;
    return PasswordCallback(S, Action, Item, Changing ? reinterpret_cast<const CHAR16 *>(Value->Buffer) : nullptr,
                            Value->BufferLen, Request);
  }
  *Request = EFI_BROWSER_ACTION_REQUEST_NONE;
  if (!HasCallback(S, Item)) {
    return EFI_UNSUPPORTED;
  }
  EFI_IFR_TYPE_VALUE Data = Value->Value;
  const EFI_STATUS Status = S.Set.Access->Callback(S.Set.Access, Action, Item.QuestionId, Value->Type, &Data, Request);
  if (!EFI_ERROR(Status) && Value->Buffer == nullptr) {
    Value->Value = Data;
  }
  return Status;
}

EFI_STATUS PasswordCallback(Session &S, EFI_BROWSER_ACTION Action, Statement &Item, const CHAR16 *Text, UINTN Size,
                            EFI_BROWSER_ACTION_REQUEST *Request) {
  *Request = EFI_BROWSER_ACTION_REQUEST_NONE;
  if (!HasCallback(S, Item)) {
    return EFI_UNSUPPORTED;
  }
  EFI_IFR_TYPE_VALUE Data = {};
  if (Text != nullptr) {
    // The engine's buffer need not end in a NUL within its size.
    const UINTN Length = StrnLenS(Text, Size / sizeof(CHAR16));
    CHAR16 *Terminated = static_cast<CHAR16 *>(AllocateZero((Length + 1) * sizeof(CHAR16)));
    if (Terminated == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
    Copy(Terminated, Text, Length * sizeof(CHAR16));
    Data.string = NewTemporaryString(S.Set.HiiHandle, Terminated);
    FreeSecret(Terminated, (Length + 1) * sizeof(CHAR16));
    if (Data.string == 0) {
      return EFI_OUT_OF_RESOURCES;
    }
  }
  const EFI_STATUS Status =
      S.Set.Access->Callback(S.Set.Access, Action, Item.QuestionId, EFI_IFR_TYPE_STRING, &Data, Request);
  WipeTemporaryString(S.Set.HiiHandle, Data.string);
  return Status;
}

}  // namespace Browser
