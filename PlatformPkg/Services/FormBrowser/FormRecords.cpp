// The records of one form as the display engine gets them, built afresh for each showing.
#include "Browser.h"
#include "Storage.h"
#include "Values.h"

namespace Browser {
namespace {

// A password question with a callback is checked by its driver (the empty text asks whether one is set, no
// text starts again); without one the browser checks typed text against the value in its storage.
EFI_STATUS EFIAPI CheckPassword(IN FORM_DISPLAY_FORM_DATA *, IN FORM_DISPLAY_STATEMENT *Record,
                                IN EFI_STRING Password) {
  // The display engine passes back only the record it was shown, so the statement is found from
  // that.
  Statement *Item = StatementOf(Record);
  Session *S = gState->Current;
  if (Item == nullptr || S == nullptr) {
    return EFI_UNSUPPORTED;
  }
  if (HasCallback(*S, *Item)) {
    EFI_BROWSER_ACTION_REQUEST Request;
    const UINTN Size = Password == nullptr ? 0 : UINTN(Item->Width) + sizeof(CHAR16);  // at most MaxSize characters
    return PasswordCallback(*S, EFI_BROWSER_ACTION_CHANGING, *Item, Password, Size, &Request);
  }
  // Without a callback there is no attempt to start again, so a null text simply succeeds.
  if (Password == nullptr) {
    return EFI_SUCCESS;
  }
  HII_QUESTION_VALUE Stored;
  if (!ReadValue(S->Set, *Item, &Stored)) {
    return EFI_UNSUPPORTED;
  }
  const CHAR16 *Text = reinterpret_cast<const CHAR16 *>(Stored.Buffer);
  const UINTN Max = Stored.BufferLen / sizeof(CHAR16);
  const UINTN Length = StrnLenS(Text, Max);
  EFI_STATUS Status;
  if (*Password == 0) {
    // For the empty text, success means that no password is set and EFI_ACCESS_DENIED that one
    // must be typed first. A wrong typed text gives EFI_NOT_READY.
    Status = Length == 0 ? EFI_SUCCESS : EFI_ACCESS_DENIED;
  } else {
    // The limit is one above Max so that a longer text cannot match by its beginning: with Max 20,
    // a text of 25 characters measures 21, which no stored length can equal.
    Status = StrnLenS(Password, Max + 1) == Length && CompareMem(Password, Text, Length * sizeof(CHAR16)) == 0
                 ? EFI_SUCCESS
                 : EFI_NOT_READY;
  }
  // The value read from storage is a buffer this function owns; both branches above meet here so
  // that it is released whatever the result.
  FreeSecret(Stored.Buffer, Stored.BufferLen);
  return Status;
}

// Starts the list anew and links the options whose conditions do not hide them, in IFR order. The
// records live inside the Option entries, so nothing is allocated.
void LinkOptions(Session &S, Statement &Item) {
  InitListHead(&Item.Display.Options);
  for (UINT32 Index = Item.FirstOption; Index < Item.FirstOption + Item.OptionCount; ++Index) {
    Option &Choice = S.Set.Options[Index];
    if (IsHidden(S.Set, Choice.When)) {
      continue;
    }
    Choice.Record.Signature = QUESTION_OPTION_RECORD_SIGNATURE;
    Choice.Record.ChoiceOpCode = reinterpret_cast<EFI_IFR_ONE_OF_OPTION *>(S.Set.Ifr + Choice.OpCode);
    InsertEntryAtTail(&Item.Display.Options, &Choice.Record.Link);
  }
}

// True when the shown form has a statement that asks for refreshing and is not hidden; BuildForm
// creates no timer otherwise.
bool NeedsRefresh(Session &S) {
  const Form &Shown = S.Set.Forms[S.Form];
  for (UINT32 Index = Shown.FirstStatement; Index < Shown.FirstStatement + Shown.StatementCount; ++Index) {
    if (S.Set.Statements[Index].Refresh != 0 && !IsHidden(S.Set, S.Set.Statements[Index].When)) {
      return true;
    }
  }
  return false;
}

// Picks the shortest interval, since one timer serves the whole form: 5 and 2 seconds give 2. Zero
// means no refresh, so it never counts as the shortest.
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

}  // namespace

// Fills Data for the form S.Form. The lists run through records embedded in the form set, the
// session and the hot keys, so these must stay in place while Data is in use. ReleaseForm has to
// run before the next build, because building clears the records that hold the value buffers.
void BuildForm(Session &S, FORM_DISPLAY_FORM_DATA &Data) {
  Data = FORM_DISPLAY_FORM_DATA{};
  Data.Signature = FORM_DISPLAY_FORM_DATA_SIGNATURE;
  Data.Version = FORM_DISPLAY_FORM_DATA_VERSION;
  InitListHead(&Data.StatementList);
  InitListHead(&Data.FormSetStatementList);
  InitListHead(&Data.HotKeyList);

  FormSet &Set = S.Set;
  const Form &Shown = Set.Forms[S.Form];
  Set.FormSetRecord = FORM_DISPLAY_STATEMENT{};
  Set.FormSetRecord.Signature = FORM_DISPLAY_STATEMENT_SIGNATURE;
  // The form-set op-code is the first one in the private copy, hence offset 0.
  Set.FormSetRecord.OpCode = reinterpret_cast<EFI_IFR_OP_HEADER *>(Set.Ifr);
  InitListHead(&Set.FormSetRecord.NestedStatements);
  InitListHead(&Set.FormSetRecord.Options);
  InsertEntryAtTail(&Data.FormSetStatementList, &Set.FormSetRecord.Link);
  // The records have a fixed number of places (8), so extension op-codes beyond that are not
  // linked.
  for (UINTN Index = 0;
       Index < Set.Extensions.Count() && Index < sizeof(Set.ExtensionRecords) / sizeof(Set.ExtensionRecords[0]);
       ++Index) {
    FORM_DISPLAY_STATEMENT &Record = Set.ExtensionRecords[Index];
    Record = FORM_DISPLAY_STATEMENT{};
    Record.Signature = FORM_DISPLAY_STATEMENT_SIGNATURE;
    Record.OpCode = reinterpret_cast<EFI_IFR_OP_HEADER *>(Set.Ifr + Set.Extensions[Index]);
    InitListHead(&Record.NestedStatements);
    InitListHead(&Record.Options);
    InsertEntryAtTail(&Data.FormSetStatementList, &Record.Link);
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
    InitListHead(&Record.NestedStatements);
    // This must follow the clearing of Record, which would otherwise wipe the option list head
    // that LinkOptions sets up.
    LinkOptions(S, Item);
    // The value's buffer, if it has one, belongs to the record until ReleaseForm frees it.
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
    InsertEntryAtTail(&Data.StatementList, &Record.Link);
    // Highlight is an index into Statements. If that statement is hidden, the loop never gets here
    // and no statement is highlighted.
    if (Index == S.Highlight) {
      Data.HighlightedStatement = &Record;
    }
  }
  for (UINTN Index = 0; Index < gState->HotKeys.Count(); ++Index) {
    InsertEntryAtTail(&Data.HotKeyList, &gState->HotKeys[Index]->Record.Link);
  }
  Data.ScreenArea = S.HasArea ? &S.Area : nullptr;
  Data.FormSetGuid = Set.Guid;
  Data.HiiHandle = Set.HiiHandle;
  Data.FormId = Shown.Id;
  Data.TitleId = Shown.Title;
  Data.Attribute = Shown.Modal ? HII_FORM_MODAL : 0;
  Data.SettingChanged = StoragesChanged(Set);
  Data.ReportStatus = S.ReportStatus;
  // A report tied to an op-code gets a record of its own, which takes the place of the highlighted
  // statement. Offset 0 is the form set itself, so a ReportOp of 0 can mean none.
  if (S.ReportStatus != 0 && S.ReportOp != 0) {
    S.ReportRecord = FORM_DISPLAY_STATEMENT{};
    S.ReportRecord.Signature = FORM_DISPLAY_STATEMENT_SIGNATURE;
    S.ReportRecord.OpCode = reinterpret_cast<EFI_IFR_OP_HEADER *>(Set.Ifr + S.ReportOp);
    InitListHead(&S.ReportRecord.NestedStatements);
    InitListHead(&S.ReportRecord.Options);
    Data.HighlightedStatement = &S.ReportRecord;
  }
  // The report is handed over once; clearing it keeps the next showing from repeating it.
  S.ReportStatus = 0;
  S.ReportOp = 0;
  // An existing timer is kept over repeated showings until CloseRefresh. If the event cannot be
  // created, the form is still shown.
  if (S.Refresh == nullptr && NeedsRefresh(S) &&
      !EFI_ERROR(gBrowserBs->CreateEvent(EVT_TIMER, TPL_CALLBACK, nullptr, nullptr, &S.Refresh))) {
    // Timer periods count in units of 100 ns, so one second is 10,000,000 units and an interval of
    // 3 gives 30,000,000. The widening comes first because 255 seconds would overflow a signed
    // 32-bit product.
    gBrowserBs->SetTimer(S.Refresh, TimerPeriodic, UINT64(RefreshInterval(S)) * 10000000);
  }
  Data.RefreshEvent = S.Refresh;
}

// Frees the value buffers that BuildForm read into the statement records. The records themselves
// belong to the form set and stay, so following Link after the free is sound.
void ReleaseForm(FORM_DISPLAY_FORM_DATA &Data) {
  for (EFI_LIST_ENTRY *Link = Data.StatementList.ForwardLink; Link != &Data.StatementList; Link = Link->ForwardLink) {
    // The list links point at the Link member, so its offset is subtracted to reach the start of
    // the record.
    FORM_DISPLAY_STATEMENT *Record = reinterpret_cast<FORM_DISPLAY_STATEMENT *>(
        reinterpret_cast<UINT8 *>(Link) - OFFSET_OF(FORM_DISPLAY_STATEMENT, Link));
    FreeSecret(Record->StoredValue.Buffer, Record->StoredValue.BufferLen);
    Record->StoredValue.Buffer = nullptr;
  }
}

void CloseRefresh(Session &S) {
  if (S.Refresh != nullptr) {
    gBrowserBs->CloseEvent(S.Refresh);
    // The null lets BuildForm create a new timer later and makes a second call do nothing.
    S.Refresh = nullptr;
  }
}

}  // namespace Browser
