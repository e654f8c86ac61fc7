// One SendForm: what the user's answers do to the form set, its values and the form shown.
#include "Browser.h"
#include "Storage.h"
#include "Values.h"

namespace Browser {
namespace {

// A driver without a callback for the action lets it pass; any other error refuses it.
bool Refused(EFI_STATUS Status) {
  // EFI_UNSUPPORTED is itself an error code, so it has to be excepted before EFI_ERROR is asked.
  return Status != EFI_UNSUPPORTED && EFI_ERROR(Status);
}

// Tells the driver of every question of the form that has a callback.
void NotifyForm(Session &S, EFI_BROWSER_ACTION Action) {
  const Form &Shown = S.Set.Forms[S.Form];
  for (UINT32 Index = Shown.FirstStatement; Index < Shown.FirstStatement + Shown.StatementCount; ++Index) {
    Statement &Item = S.Set.Statements[Index];
    HII_QUESTION_VALUE Value;
    // Questions whose value cannot be read are passed over, and their driver is not told.
    if ((Item.Flags & EFI_IFR_FLAG_CALLBACK) == 0 || !ReadValue(S.Set, Item, &Value)) {
      continue;
    }
    EFI_BROWSER_ACTION_REQUEST Request;
    // Only a retrieve may alter the question: the driver puts its value into the local copy, which
    // is then written back. For open, close and submitted the copy is dropped.
    if (!EFI_ERROR(QuestionCallback(S, Action, Item, &Value, &Request)) && Action == EFI_BROWSER_ACTION_RETRIEVE) {
      WriteValue(S.Set, Item, Value);
    }
    FreeSecret(Value.Buffer, Value.BufferLen);
  }
}

void Leave(Session &S);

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
    // These leave the form, for the one it was entered from; only the first form leaves the session.
    case EFI_BROWSER_ACTION_REQUEST_FORM_SUBMIT_EXIT:
      // If a check or the save refuses the submit, the form stays open with its report and its
      // edited values.
      if (!EFI_ERROR(ExecuteActions(S, BROWSER_ACTION_SUBMIT, 0))) {
        Leave(S);
      }
      break;
    case EFI_BROWSER_ACTION_REQUEST_FORM_DISCARD_EXIT:
      // Discarding first makes the edited values equal the saved ones, so Leave finds no change
      // and does not ask about saving. The discard covers the storages of the whole form set, not
      // just this form's.
      ExecuteActions(S, BROWSER_ACTION_DISCARD, 0);
      Leave(S);
      break;
    case EFI_BROWSER_ACTION_REQUEST_FORM_DISCARD:
      ExecuteActions(S, BROWSER_ACTION_DISCARD, 0);
      break;
    default:
      break;
  }
}

void OpenForm(Session &S, UINT32 FormIndex) {
  // NotifyForm works on S.Form, so the index has to change before the open and retrieve callbacks
  // go out.
  S.Form = FormIndex;
  S.Highlight = kNone;
  NotifyForm(S, EFI_BROWSER_ACTION_FORM_OPEN);
  NotifyForm(S, EFI_BROWSER_ACTION_RETRIEVE);
}

void ShowForm(Session &S, UINT32 FormIndex) {
  // The close callbacks belong to the form still shown, so they go out before OpenForm replaces
  // S.Form.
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
  // The way back is rebuilt up to the target. With history 0, 2 and form 5 shown, going to 2
  // leaves just 0, while going to 7 gives 0, 2, 5.
  Array<UINT32> Kept;
  bool Found = false;
  for (UINTN At = 0; At < S.History.Count() && !Found; ++At) {
    Found = S.History[At] == Index;
    if (!Found && !Kept.Append(S.History[At])) {
      // Without memory the jump is dropped, with the form and its history untouched.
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

void FollowReference(Session &S, Statement &Item) {
  const UINT8 *Op = S.Set.Ifr + Item.OpCode;
  // The low seven bits of the second byte are the opcode's length, and the length tells which
  // fields the reference has: the form id from 15 bytes on, the form set's GUID from 33 on.
  const UINTN Length = Op[1] & 0x7F;
  if (Length < 15) {
    return;  // the target comes from the question's value, which callbacks set
  }
  // The id is stored low byte first: 0x34, 0x12 is form 0x1234.
  EFI_FORM_ID FormId = EFI_FORM_ID(Op[13] | Op[14] << 8);
  if (Length >= 33) {
    EFI_GUID Other;
    Copy(&Other, Op + 17, sizeof(Other));
    if (!GuidEquals(&Other, &S.Set.Guid)) {
      // Another form set, in a session of its own: of this package list first, else of any other.
      EFI_BROWSER_ACTION_REQUEST Request = EFI_BROWSER_ACTION_REQUEST_NONE;
      const SCREEN_AREA *Area = S.HasArea ? &S.Area : nullptr;
      EFI_HII_HANDLE Own = S.Set.HiiHandle;
      EFI_STATUS Status = SendForm(&gState->Browser2, &Own, 1, &Other, FormId, Area, &Request);
      // Only a form set that was not found is looked for elsewhere; another error from the own
      // list is reported as it is.
      if (Status == EFI_NOT_FOUND) {
        UINTN Count = 0;
        EFI_HII_HANDLE *Handles = ListPackageLists(&Count);
        Status = Handles == nullptr ? EFI_NOT_FOUND
                                    : SendForm(&gState->Browser2, Handles, Count, &Other, FormId, Area, &Request);
        Free(Handles);
      }
      if (EFI_ERROR(Status)) {
        S.ReportStatus = BROWSER_FORM_NOT_FOUND;
      }
      // Only a reset passes outward. An exit asked for in the inner session ends that session and
      // leaves this one open.
      ApplyRequest(S, Request == EFI_BROWSER_ACTION_REQUEST_RESET ? Request : EFI_BROWSER_ACTION_REQUEST_NONE);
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
  if (Refused(QuestionCallback(S, EFI_BROWSER_ACTION_CHANGING, Item, &Value, &Request))) {
    return;
  }
  ApplyRequest(S, Request);
  // A request applied just above may have ended the session; the reference is then not followed.
  if (Item.Kind == EFI_IFR_REF_OP && !S.Leave) {
    FollowReference(S, Item);
  } else if (Item.Kind == EFI_IFR_RESET_BUTTON_OP) {
    const UINT8 *Op = S.Set.Ifr + Item.OpCode;
    // The default id follows the two-byte opcode header and the four bytes of prompt and help.
    // Defaults go to the form shown, not to the whole form set.
    ApplyDefaults(S.Set, EFI_DEFAULT_ID(Op[6] | Op[7] << 8), S.Form);
  }
  if (!EFI_ERROR(QuestionCallback(S, EFI_BROWSER_ACTION_CHANGED, Item, &Value, &Request))) {
    ApplyRequest(S, Request);
  }
}

// The first check of Kind among the question's whose expression holds, or 0.
UINT32 FailedCheck(Session &S, const Statement &Item, UINT8 Kind) {
  for (UINTN Index = 0; Index < Item.CheckCount; ++Index) {
    const UINT32 Check = Item.Checks[Index];
    bool Holds = false;
    // Check is the opcode's offset in the IFR, and its expression begins right after it, hence the
    // added length. An expression that cannot be evaluated counts as not holding.
    if (S.Set.Ifr[Check] == Kind && Evaluate(S.Set, Check + (S.Set.Ifr[Check + 1] & 0x7F), &Holds) && Holds) {
      return Check;
    }
  }
  return 0;
}

void Report(Session &S, UINT32 Status, UINT32 Check) {
  S.ReportStatus = Status;
  S.ReportOp = Check;
}

void Change(Session &S, Statement &Item, HII_QUESTION_VALUE &NewValue) {
  // A password the engine did not hand over is no change.
  if ((Item.ValueType == EFI_IFR_TYPE_STRING || Item.ValueType == EFI_IFR_TYPE_BUFFER) && NewValue.Buffer == nullptr) {
    return;
  }
  EFI_BROWSER_ACTION_REQUEST Request;
  if (Refused(QuestionCallback(S, EFI_BROWSER_ACTION_CHANGING, Item, &NewValue, &Request))) {
    return;
  }
  // The question decides the type, whatever the display or the callback left in the value.
  NewValue.Type = Item.ValueType;
  HII_QUESTION_VALUE Old;
  // The old value must be read before the write, as both refusals below restore it. CHANGING has
  // already run by then, with storage still holding the old value.
  if (!ReadValue(S.Set, Item, &Old)) {
    return;
  }
  if (!WriteValue(S.Set, Item, NewValue)) {
    FreeSecret(Old.Buffer, Old.BufferLen);
    return;
  }
  // A value its question calls inconsistent is taken back; a warning is shown and the value kept.
  if (const UINT32 Check = FailedCheck(S, Item, EFI_IFR_INCONSISTENT_IF_OP); Check != 0) {
    WriteValue(S.Set, Item, Old);
    FreeSecret(Old.Buffer, Old.BufferLen);
    Report(S, BROWSER_INCONSISTENT_IF, Check);
    return;
  }
  // A driver that refuses the value it was told of (its own message shown) gets the old one back.
  const EFI_STATUS Changed = QuestionCallback(S, EFI_BROWSER_ACTION_CHANGED, Item, &NewValue, &Request);
  if (Refused(Changed)) {
    WriteValue(S.Set, Item, Old);
    FreeSecret(Old.Buffer, Old.BufferLen);
    return;
  }
  FreeSecret(Old.Buffer, Old.BufferLen);
  if (const UINT32 Check = FailedCheck(S, Item, EFI_IFR_WARNING_IF_OP); Check != 0) {
    Report(S, BROWSER_WARNING_IF, Check);
  }
  // The reset is only pending here: a submit turns it into gState->ResetRequired and a discard
  // drops it.
  if ((Item.Flags & EFI_IFR_FLAG_RESET_REQUIRED) != 0) {
    S.ResetPending = true;
  }
  // EFI_UNSUPPORTED keeps the new value but brings no request to act on.
  if (!EFI_ERROR(Changed)) {
    ApplyRequest(S, Request);
  }
}

void Leave(Session &S) {
  if (S.History.Count() != 0) {
    // The last entry is the form to return to and is taken off the list: history 0, 2 shows form 2
    // and keeps 0. It is read before the list is released.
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
  // Asked only on the first form and with unsaved changes; an answer other than submit or discard
  // keeps the session open. A failed submit does too, since ExecuteActions returns before it
  // reaches the exit.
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
    // Set before the answer is carried out, because opening another form clears the highlight
    // again.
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
  // BROWSER_ACTION_NONE is not the 0 handled above: no question was answered, and the driver is
  // asked for fresh values.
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
  // Actions are bits that may be combined and run in the order discard, default, submit, reset,
  // exit. SUBMIT with EXIT thus leaves only after the save succeeded.
  if ((Action & BROWSER_ACTION_DISCARD) != 0) {
    DiscardStorages(S.Set);
    S.ResetPending = false;
  }
  if ((Action & BROWSER_ACTION_DEFAULT) != 0) {
    // kNone in place of a form index stands for the whole form set, which is the scope unless it
    // was set to one form.
    ApplyDefaults(S.Set, DefaultId, gState->Scope == FormLevel ? S.Form : kNone);
  }
  if ((Action & BROWSER_ACTION_SUBMIT) != 0) {
    // A question that forbids the submit keeps everything as it is.
    for (UINTN Index = 0; Index < S.Set.Statements.Count(); ++Index) {
      Statement &Item = S.Set.Statements[Index];
      // A hidden question cannot block the submit, as the user could not correct it.
      const UINT32 Check = IsHidden(S.Set, Item.When) ? 0 : FailedCheck(S, Item, EFI_IFR_NO_SUBMIT_IF_OP);
      if (Check != 0) {
        Report(S, BROWSER_NO_SUBMIT_IF, Check);
        return EFI_NOT_READY;
      }
    }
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
    // A reload replaces S.Set together with its statements, so it runs between answers, when
    // Answer no longer holds a reference to one of them.
    ReloadChangedFormSet(S);
    FORM_DISPLAY_FORM_DATA Data;
    BuildForm(S, Data);
    FORM_DISPLAY_USER_INPUT Input{};
    Status = S.Display->RunForm(&Data, &Input);
    ReleaseForm(Data);
    if (EFI_ERROR(Status)) {
      // The answer may own a buffer even when the display failed, so it is freed on both ways out
      // of the pass.
      FreeSecret(Input.NewValue.Buffer, Input.NewValue.BufferLen);
      break;
    }
    Answer(S, Input);
    FreeSecret(Input.NewValue.Buffer, Input.NewValue.BufferLen);
  }
  // Reached after a display error as well, so the form opened last gets its close callbacks.
  NotifyForm(S, EFI_BROWSER_ACTION_FORM_CLOSE);
  CloseRefresh(S);
  S.History.Release();
  return Status;
}

}  // namespace Browser
