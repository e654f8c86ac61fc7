// One SendForm: the records of each form handed to the display engine, and what the user's answers do.
#include "Browser.h"
#include "Storage.h"
#include "Values.h"

namespace Browser {
namespace {

Statement *StatementOf(FORM_DISPLAY_STATEMENT *Record) {
  if (Record == nullptr || Record->Signature != FORM_DISPLAY_STATEMENT_SIGNATURE) {
    return nullptr;
  }
  return reinterpret_cast<Statement *>(reinterpret_cast<UINT8 *>(Record) - OFFSET_OF(Statement, Display));
}

// The browser holds a password question's value in its storage and checks typed text against it.
EFI_STATUS EFIAPI CheckPassword(IN FORM_DISPLAY_FORM_DATA *, IN FORM_DISPLAY_STATEMENT *Record,
                                IN EFI_STRING Password) {
  Statement *Item = StatementOf(Record);
  Session *S = gState->Current;
  if (Item == nullptr || S == nullptr) {
    return EFI_UNSUPPORTED;
  }
  if (Password == nullptr) {
    return EFI_SUCCESS;
  }
  HII_QUESTION_VALUE Stored;
  if (!ReadValue(S->Set, *Item, &Stored)) {
    return EFI_UNSUPPORTED;
  }
  const CHAR16 *Text = reinterpret_cast<const CHAR16 *>(Stored.Buffer);
  const UINTN Max = Stored.BufferLen / sizeof(CHAR16);
  const UINTN Length = TextLengthBounded(Text, Max);
  EFI_STATUS Status;
  if (*Password == 0) {
    Status = Length == 0 ? EFI_SUCCESS : EFI_ACCESS_DENIED;
  } else {
    Status = TextLengthBounded(Password, Max + 1) == Length && BytesEqual(Password, Text, Length * sizeof(CHAR16))
                 ? EFI_SUCCESS
                 : EFI_NOT_READY;
  }
  FreeSecret(Stored.Buffer, Stored.BufferLen);
  return Status;
}

EFI_STATUS Callback(Session &S, EFI_BROWSER_ACTION Action, Statement &Item, HII_QUESTION_VALUE *Value,
                    EFI_BROWSER_ACTION_REQUEST *Request) {
  *Request = EFI_BROWSER_ACTION_REQUEST_NONE;
  if (S.Set.Access == nullptr || (Item.Flags & EFI_IFR_FLAG_CALLBACK) == 0 || Item.QuestionId == 0) {
    return EFI_UNSUPPORTED;
  }
  EFI_IFR_TYPE_VALUE Data = Value->Value;
  const EFI_STATUS Status = S.Set.Access->Callback(S.Set.Access, Action, Item.QuestionId, Value->Type, &Data, Request);
  if (!EFI_ERROR(Status) && Value->Buffer == nullptr) {
    Value->Value = Data;
  }
  return Status;
}

// Tells the driver of every question of the form that has a callback.
void NotifyForm(Session &S, EFI_BROWSER_ACTION Action) {
  const Form &Shown = S.Set.Forms[S.Form];
  for (UINT32 Index = Shown.FirstStatement; Index < Shown.FirstStatement + Shown.StatementCount; ++Index) {
    Statement &Item = S.Set.Statements[Index];
    HII_QUESTION_VALUE Value;
    if ((Item.Flags & EFI_IFR_FLAG_CALLBACK) == 0 || !ReadValue(S.Set, Item, &Value)) {
      continue;
    }
    EFI_BROWSER_ACTION_REQUEST Request;
    if (!EFI_ERROR(Callback(S, Action, Item, &Value, &Request)) && Action == EFI_BROWSER_ACTION_RETRIEVE) {
      WriteValue(S.Set, Item, Value);
    }
    FreeSecret(Value.Buffer, Value.BufferLen);
  }
}

void ApplyRequest(Session &S, EFI_BROWSER_ACTION_REQUEST Request) {
  switch (Request) {
    case EFI_BROWSER_ACTION_REQUEST_RESET:
      S.Request = Request;
      S.Leave = true;
      break;
    case EFI_BROWSER_ACTION_REQUEST_SUBMIT:
    case EFI_BROWSER_ACTION_REQUEST_FORM_APPLY:
      ExecuteActions(S, BROWSER_ACTION_SUBMIT, 0);
      break;
    case EFI_BROWSER_ACTION_REQUEST_EXIT:
      S.Request = Request;
      S.Leave = true;
      break;
    case EFI_BROWSER_ACTION_REQUEST_FORM_SUBMIT_EXIT:
      ExecuteActions(S, BROWSER_ACTION_SUBMIT | BROWSER_ACTION_EXIT, 0);
      break;
    case EFI_BROWSER_ACTION_REQUEST_FORM_DISCARD_EXIT:
      ExecuteActions(S, BROWSER_ACTION_DISCARD | BROWSER_ACTION_EXIT, 0);
      break;
    case EFI_BROWSER_ACTION_REQUEST_FORM_DISCARD:
      ExecuteActions(S, BROWSER_ACTION_DISCARD, 0);
      break;
    default:
      break;
  }
}

void CloseRefresh(Session &S) {
  if (S.Refresh != nullptr) {
    gBrowserBs->CloseEvent(S.Refresh);
    S.Refresh = nullptr;
  }
}

void OpenForm(Session &S, UINT32 FormIndex) {
  S.Form = FormIndex;
  S.Highlight = kNone;
  NotifyForm(S, EFI_BROWSER_ACTION_FORM_OPEN);
  NotifyForm(S, EFI_BROWSER_ACTION_RETRIEVE);
}

void ShowForm(Session &S, UINT32 FormIndex) {
  NotifyForm(S, EFI_BROWSER_ACTION_FORM_CLOSE);
  CloseRefresh(S);
  OpenForm(S, FormIndex);
}

// Going to a form already on the way back returns to it, so references that loop never pile up.
void GoToForm(Session &S, EFI_FORM_ID FormId) {
  Form *Target = FindForm(S.Set, FormId);
  if (Target == nullptr) {
    S.ReportStatus = BROWSER_FORM_NOT_FOUND;
    return;
  }
  const UINT32 Index = UINT32(Target - S.Set.Forms.Data());
  if (Index == S.Form) {
    return;
  }
  Array<UINT32> Kept;
  bool Found = false;
  for (UINTN At = 0; At < S.History.Count() && !Found; ++At) {
    Found = S.History[At] == Index;
    if (!Found && !Kept.Append(S.History[At])) {
      Kept.Release();
      return;
    }
  }
  if (!Found && !Kept.Append(S.Form)) {
    Kept.Release();
    return;
  }
  S.History.Release();
  S.History = Kept;
  ShowForm(S, Index);
}

// Shows a form set that another package list holds; EFI_NOT_FOUND when none does.
EFI_STATUS SendFormAnywhere(EFI_GUID &FormSet, EFI_FORM_ID FormId, const EFI_SCREEN_DESCRIPTOR *Area) {
  UINTN Size = 0;
  if (gHii.Database->ListPackageLists(gHii.Database, EFI_HII_PACKAGE_FORMS, nullptr, &Size, nullptr) !=
      EFI_BUFFER_TOO_SMALL) {
    return EFI_NOT_FOUND;
  }
  auto *Handles = static_cast<EFI_HII_HANDLE *>(Allocate(Size));
  if (Handles == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_STATUS Status = gHii.Database->ListPackageLists(gHii.Database, EFI_HII_PACKAGE_FORMS, nullptr, &Size, Handles);
  if (!EFI_ERROR(Status)) {
    Status = EFI_NOT_FOUND;
    for (UINTN Index = 0; Index < Size / sizeof(EFI_HII_HANDLE) && Status == EFI_NOT_FOUND; ++Index) {
      EFI_BROWSER_ACTION_REQUEST Request = EFI_BROWSER_ACTION_REQUEST_NONE;
      Status = SendForm(&gState->Browser2, &Handles[Index], 1, &FormSet, FormId, Area, &Request);
      Status = Status == EFI_SUCCESS ? EFI_SUCCESS : EFI_NOT_FOUND;
    }
  }
  Free(Handles);
  return Status;
}

void FollowReference(Session &S, Statement &Item) {
  const UINT8 *Op = S.Set.Ifr + Item.OpCode;
  const UINTN Length = Op[1] & 0x7F;
  if (Length < 15) {
    return;  // the target comes from the question's value, which callbacks set
  }
  EFI_FORM_ID FormId = EFI_FORM_ID(Op[13] | Op[14] << 8);
  if (Length >= 33) {
    EFI_GUID Other;
    Copy(&Other, Op + 17, sizeof(Other));
    if (!GuidEqual(Other, S.Set.Guid)) {
      // Another form set, in a session of its own: of the same package list, else of any list that has it.
      EFI_HII_HANDLE Handle = S.Set.HiiHandle;
      EFI_BROWSER_ACTION_REQUEST Request = EFI_BROWSER_ACTION_REQUEST_NONE;
      const EFI_SCREEN_DESCRIPTOR *Area = S.HasArea ? &S.Area : nullptr;
      if (EFI_ERROR(SendForm(&gState->Browser2, &Handle, 1, &Other, FormId, Area, &Request)) &&
          EFI_ERROR(SendFormAnywhere(Other, FormId, Area))) {
        S.ReportStatus = BROWSER_FORM_NOT_FOUND;
      }
      return;
    }
  }
  if (FormId != 0) {
    GoToForm(S, FormId);
  }
}

void Select(Session &S, Statement &Item) {
  HII_QUESTION_VALUE Value;
  ReadValue(S.Set, Item, &Value);
  EFI_BROWSER_ACTION_REQUEST Request;
  const EFI_STATUS Status = Callback(S, EFI_BROWSER_ACTION_CHANGING, Item, &Value, &Request);
  if (Status != EFI_UNSUPPORTED && EFI_ERROR(Status)) {
    return;
  }
  ApplyRequest(S, Request);
  if (Item.Kind == EFI_IFR_REF_OP && !S.Leave) {
    FollowReference(S, Item);
  } else if (Item.Kind == EFI_IFR_RESET_BUTTON_OP) {
    const UINT8 *Op = S.Set.Ifr + Item.OpCode;
    ApplyDefaults(S.Set, EFI_DEFAULT_ID(Op[6] | Op[7] << 8), S.Form);
  }
  if (!EFI_ERROR(Callback(S, EFI_BROWSER_ACTION_CHANGED, Item, &Value, &Request))) {
    ApplyRequest(S, Request);
  }
}

void Change(Session &S, Statement &Item, HII_QUESTION_VALUE &NewValue) {
  const bool Secret = Item.Kind == EFI_IFR_PASSWORD_OP;
  // A password the engine did not hand over is no change.
  if ((Item.ValueType == EFI_IFR_TYPE_STRING || Item.ValueType == EFI_IFR_TYPE_BUFFER) &&
      NewValue.Buffer == nullptr) {
    return;
  }
  EFI_BROWSER_ACTION_REQUEST Request;
  EFI_STATUS Status = Secret ? EFI_UNSUPPORTED : Callback(S, EFI_BROWSER_ACTION_CHANGING, Item, &NewValue, &Request);
  if (Status != EFI_UNSUPPORTED && EFI_ERROR(Status)) {
    return;
  }
  NewValue.Type = Item.ValueType;
  if (!WriteValue(S.Set, Item, NewValue)) {
    return;
  }
  if ((Item.Flags & EFI_IFR_FLAG_RESET_REQUIRED) != 0) {
    S.ResetPending = true;
  }
  if (!Secret && !EFI_ERROR(Callback(S, EFI_BROWSER_ACTION_CHANGED, Item, &NewValue, &Request))) {
    ApplyRequest(S, Request);
  }
}

void LinkOptions(Session &S, Statement &Item) {
  ListInit(&Item.Display.Options);
  for (UINT32 Index = Item.FirstOption; Index < Item.FirstOption + Item.OptionCount; ++Index) {
    Option &Choice = S.Set.Options[Index];
    if (IsHidden(S.Set, Choice.When)) {
      continue;
    }
    Choice.Record.Signature = QUESTION_OPTION_RECORD_SIGNATURE;
    Choice.Record.ChoiceOpCode = reinterpret_cast<EFI_IFR_ONE_OF_OPTION *>(S.Set.Ifr + Choice.OpCode);
    ListAppend(&Item.Display.Options, &Choice.Record.Link);
  }
}

bool NeedsRefresh(Session &S) {
  const Form &Shown = S.Set.Forms[S.Form];
  for (UINT32 Index = Shown.FirstStatement; Index < Shown.FirstStatement + Shown.StatementCount; ++Index) {
    if (S.Set.Statements[Index].Refresh != 0 && !IsHidden(S.Set, S.Set.Statements[Index].When)) {
      return true;
    }
  }
  return false;
}

UINT8 RefreshInterval(Session &S) {
  UINT8 Interval = 0;
  const Form &Shown = S.Set.Forms[S.Form];
  for (UINT32 Index = Shown.FirstStatement; Index < Shown.FirstStatement + Shown.StatementCount; ++Index) {
    const UINT8 Each = S.Set.Statements[Index].Refresh;
    if (Each != 0 && (Interval == 0 || Each < Interval)) {
      Interval = Each;
    }
  }
  return Interval;
}

void BuildForm(Session &S, FORM_DISPLAY_FORM_DATA &Data) {
  Data = FORM_DISPLAY_FORM_DATA{};
  Data.Signature = FORM_DISPLAY_FORM_DATA_SIGNATURE;
  Data.Version = FORM_DISPLAY_FORM_DATA_VERSION;
  ListInit(&Data.StatementList);
  ListInit(&Data.FormSetStatementList);
  ListInit(&Data.HotKeyList);

  FormSet &Set = S.Set;
  const Form &Shown = Set.Forms[S.Form];
  Set.FormSetRecord = FORM_DISPLAY_STATEMENT{};
  Set.FormSetRecord.Signature = FORM_DISPLAY_STATEMENT_SIGNATURE;
  Set.FormSetRecord.OpCode = reinterpret_cast<EFI_IFR_OP_HEADER *>(Set.Ifr);
  ListInit(&Set.FormSetRecord.NestedStatements);
  ListInit(&Set.FormSetRecord.Options);
  ListAppend(&Data.FormSetStatementList, &Set.FormSetRecord.Link);
  for (UINTN Index = 0; Index < Set.Extensions.Count() && Index < sizeof(Set.ExtensionRecords) / sizeof(Set.ExtensionRecords[0]);
       ++Index) {
    FORM_DISPLAY_STATEMENT &Record = Set.ExtensionRecords[Index];
    Record = FORM_DISPLAY_STATEMENT{};
    Record.Signature = FORM_DISPLAY_STATEMENT_SIGNATURE;
    Record.OpCode = reinterpret_cast<EFI_IFR_OP_HEADER *>(Set.Ifr + Set.Extensions[Index]);
    ListInit(&Record.NestedStatements);
    ListInit(&Record.Options);
    ListAppend(&Data.FormSetStatementList, &Record.Link);
  }

  for (UINT32 Index = Shown.FirstStatement; Index < Shown.FirstStatement + Shown.StatementCount; ++Index) {
    Statement &Item = Set.Statements[Index];
    if (IsHidden(Set, Item.When)) {
      continue;
    }
    FORM_DISPLAY_STATEMENT &Record = Item.Display;
    Record = FORM_DISPLAY_STATEMENT{};
    Record.Signature = FORM_DISPLAY_STATEMENT_SIGNATURE;
    Record.OpCode = reinterpret_cast<EFI_IFR_OP_HEADER *>(Set.Ifr + Item.OpCode);
    ListInit(&Record.NestedStatements);
    LinkOptions(S, Item);
    ReadValue(Set, Item, &Record.StoredValue);
    if (IsGrayedOut(Set, Item.When)) {
      Record.Attribute |= HII_DISPLAY_GRAYOUT;
    }
    if ((Item.Flags & EFI_IFR_FLAG_READ_ONLY) != 0) {
      Record.Attribute |= HII_DISPLAY_READONLY;
    }
    if (Item.Kind == EFI_IFR_PASSWORD_OP) {
      Record.CheckPassword = CheckPassword;
    }
    ListAppend(&Data.StatementList, &Record.Link);
    if (Index == S.Highlight) {
      Data.HighlightedStatement = &Record;
    }
  }
  for (UINTN Index = 0; Index < gState->HotKeys.Count(); ++Index) {
    ListAppend(&Data.HotKeyList, &gState->HotKeys[Index]->Record.Link);
  }
  Data.ScreenArea = S.HasArea ? &S.Area : nullptr;
  Data.FormSetGuid = Set.Guid;
  Data.HiiHandle = Set.HiiHandle;
  Data.FormId = Shown.Id;
  Data.TitleId = Shown.Title;
  Data.Attribute = Shown.Modal ? HII_FORM_MODAL : 0;
  Data.SettingChanged = StoragesChanged(Set);
  Data.ReportStatus = S.ReportStatus;
  S.ReportStatus = 0;
  if (S.Refresh == nullptr && NeedsRefresh(S) &&
      !EFI_ERROR(gBrowserBs->CreateEvent(EVT_TIMER, TPL_CALLBACK, nullptr, nullptr, &S.Refresh))) {
    gBrowserBs->SetTimer(S.Refresh, TimerPeriodic, UINT64(RefreshInterval(S)) * 10000000);
  }
  Data.RefreshEvent = S.Refresh;
}

void ReleaseForm(Session &S, FORM_DISPLAY_FORM_DATA &Data) {
  for (EFI_LIST_ENTRY *Link = Data.StatementList.ForwardLink; Link != &Data.StatementList; Link = Link->ForwardLink) {
    FORM_DISPLAY_STATEMENT *Record = reinterpret_cast<FORM_DISPLAY_STATEMENT *>(
        reinterpret_cast<UINT8 *>(Link) - OFFSET_OF(FORM_DISPLAY_STATEMENT, Link));
    FreeSecret(Record->StoredValue.Buffer, Record->StoredValue.BufferLen);
    Record->StoredValue.Buffer = nullptr;
  }
  (void)S;
}

void Leave(Session &S) {
  if (S.History.Count() != 0) {
    const UINT32 Back = S.History[S.History.Count() - 1];
    Array<UINT32> Kept;
    for (UINTN At = 0; At + 1 < S.History.Count(); ++At) {
      if (!Kept.Append(S.History[At])) {
        break;
      }
    }
    S.History.Release();
    S.History = Kept;
    ShowForm(S, Back);
    return;
  }
  if (!StoragesChanged(S.Set)) {
    S.Leave = true;
    return;
  }
  const UINTN Choice = S.Display->AskSaveChanges();
  if (Choice == BROWSER_ACTION_SUBMIT) {
    ExecuteActions(S, BROWSER_ACTION_SUBMIT | BROWSER_ACTION_EXIT, 0);
  } else if (Choice == BROWSER_ACTION_DISCARD) {
    ExecuteActions(S, BROWSER_ACTION_DISCARD | BROWSER_ACTION_EXIT, 0);
  }
}

void Answer(Session &S, FORM_DISPLAY_USER_INPUT &Input) {
  Statement *Item = StatementOf(Input.ChosenStatement);
  if (Input.Action == 0) {
    if (Item == nullptr) {
      return;
    }
    S.Highlight = UINT32(Item - S.Set.Statements.Data());
    if (Item->Kind == EFI_IFR_REF_OP || Item->Kind == EFI_IFR_ACTION_OP || Item->Kind == EFI_IFR_RESET_BUTTON_OP) {
      Select(S, *Item);
    } else {
      Change(S, *Item, Input.NewValue);
    }
    return;
  }
  if (Item != nullptr) {
    S.Highlight = UINT32(Item - S.Set.Statements.Data());
  }
  if (Input.Action == BROWSER_ACTION_NONE) {
    NotifyForm(S, EFI_BROWSER_ACTION_RETRIEVE);
  } else if (Input.Action == BROWSER_ACTION_FORM_EXIT) {
    Leave(S);
  } else if (Input.Action != BROWSER_ACTION_GOTO) {
    ExecuteActions(S, Input.Action, Input.DefaultId);
  }
}

}  // namespace

EFI_STATUS ExecuteActions(Session &S, UINT32 Action, UINT16 DefaultId) {
  if ((Action & BROWSER_ACTION_DISCARD) != 0) {
    DiscardStorages(S.Set);
    S.ResetPending = false;
  }
  if ((Action & BROWSER_ACTION_DEFAULT) != 0) {
    ApplyDefaults(S.Set, DefaultId, gState->Scope == FormLevel ? S.Form : kNone);
  }
  if ((Action & BROWSER_ACTION_SUBMIT) != 0) {
    const EFI_STATUS Status = SubmitStorages(S.Set);
    if (EFI_ERROR(Status)) {
      S.ReportStatus = BROWSER_SUBMIT_FAIL;
      return Status;  // a failed save neither exits nor resets
    }
    if (S.ResetPending) {
      gState->ResetRequired = true;
      S.ResetPending = false;
    }
    NotifyForm(S, EFI_BROWSER_ACTION_SUBMITTED);
  }
  if ((Action & BROWSER_ACTION_RESET) != 0) {
    S.Request = EFI_BROWSER_ACTION_REQUEST_RESET;
    S.Leave = true;
  }
  if ((Action & BROWSER_ACTION_EXIT) != 0) {
    S.Leave = true;
  }
  return EFI_SUCCESS;
}

EFI_STATUS RunSession(Session &S) {
  OpenForm(S, S.Form);
  EFI_STATUS Status = EFI_SUCCESS;
  while (!S.Leave) {
    ReloadChangedFormSet(S);
    FORM_DISPLAY_FORM_DATA Data;
    BuildForm(S, Data);
    FORM_DISPLAY_USER_INPUT Input{};
    Status = S.Display->RunForm(&Data, &Input);
    ReleaseForm(S, Data);
    if (EFI_ERROR(Status)) {
      FreeSecret(Input.NewValue.Buffer, Input.NewValue.BufferLen);
      break;
    }
    Answer(S, Input);
    FreeSecret(Input.NewValue.Buffer, Input.NewValue.BufferLen);
  }
  NotifyForm(S, EFI_BROWSER_ACTION_FORM_CLOSE);
  CloseRefresh(S);
  S.History.Release();
  return Status;
}

}  // namespace Browser
