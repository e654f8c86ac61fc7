// The browser's state: its two protocols, the hot keys registered with it, and the sessions of SendForm in
// progress (innermost first; a callback may show forms again).
#pragma once

#include <Protocol/FormDisplay.h>

#include "FormSet.h"

namespace Browser {

struct HotKey {
  EFI_INPUT_KEY Key;
  CHAR16 *Help;
  BROWSER_HOT_KEY_RECORD Record;
};

struct Session {
  FormSet Set;
  Session *Outer;
  FORM_DISPLAY_PROTOCOL *Display;
  SCREEN_AREA Area;
  bool HasArea;
  Array<UINT32> History;  // forms left for the current one, outermost first
  UINT32 Form;            // index of the form shown
  UINT32 Highlight;       // statement to highlight next, or kNone
  UINT32 ReportStatus;
  UINT32 ReportOp;  // the check op-code whose text the report shows, or 0
  FORM_DISPLAY_STATEMENT ReportRecord;
  bool Leave;
  bool ResetPending;  // a reset-required question changed since the last submit
  EFI_EVENT Refresh;
  EFI_BROWSER_ACTION_REQUEST Request;
};

struct BrowserState {
  EFI_FORM_BROWSER2_PROTOCOL Browser2;
  FORM_BROWSER_EXTENSION_PROTOCOL Extension;
  Array<HotKey *> HotKeys;
  BROWSER_SETTING_SCOPE Scope;
  bool ResetRequired;
  FORM_BROWSER_EXIT_HANDLER ExitHandler;
  Session *Current;
  UINTN Nesting;
};
extern BrowserState *gState;

EFI_STATUS EFIAPI SendForm(IN CONST EFI_FORM_BROWSER2_PROTOCOL *This, IN EFI_HII_HANDLE *Handle, IN UINTN HandleCount,
                           IN EFI_GUID *FormSetGuid, IN EFI_FORM_ID FormId,
                           IN CONST EFI_SCREEN_DESCRIPTOR *ScreenDimensions,
                           OUT EFI_BROWSER_ACTION_REQUEST *ActionRequest);
EFI_STATUS EFIAPI BrowserCallback(IN CONST EFI_FORM_BROWSER2_PROTOCOL *This, IN OUT UINTN *ResultsDataSize,
                                  IN OUT EFI_STRING ResultsData, IN BOOLEAN RetrieveData,
                                  IN CONST EFI_GUID *VariableGuid, IN CONST CHAR16 *VariableName);
void InitializeExtension(FORM_BROWSER_EXTENSION_PROTOCOL *Extension);

// Every package list of the database that holds forms, as a pool array; NULL when there is none.
EFI_HII_HANDLE *ListPackageLists(UINTN *Count);
// A pool copy of the package list of Handle; NULL when the database cannot give it.
UINT8 *ExportPackageList(EFI_HII_HANDLE Handle, UINTN *Size);
// Reads the form set again when its driver changed it (a callback rebuilt a region between labels): the values,
// the form shown and the way back stay.
VOID ReloadChangedFormSet(Session &S);

// The statement behind a record the display engine answered with; NULL for any other record.
inline Statement *StatementOf(FORM_DISPLAY_STATEMENT *Record) {
  if (Record == nullptr || Record->Signature != FORM_DISPLAY_STATEMENT_SIGNATURE) {
    return nullptr;
  }
  return reinterpret_cast<Statement *>(reinterpret_cast<UINT8 *>(Record) - OFFSET_OF(Statement, Display));
}
// The records of the form shown (statements not suppressed, their values and options, hot keys, a report),
// and their release after the engine answered.
void BuildForm(Session &S, FORM_DISPLAY_FORM_DATA &Data);
void ReleaseForm(FORM_DISPLAY_FORM_DATA &Data);
void CloseRefresh(Session &S);

// A question whose driver asked for callbacks and can take them.
inline bool HasCallback(const Session &S, const Statement &Item) {
  return S.Set.Access != nullptr && (Item.Flags & EFI_IFR_FLAG_CALLBACK) != 0 && Item.QuestionId != 0;
}
// Runs the driver's callback for the question (EFI_UNSUPPORTED without one); a password question's value goes
// as its text.
EFI_STATUS QuestionCallback(Session &S, EFI_BROWSER_ACTION Action, Statement &Item, HII_QUESTION_VALUE *Value,
                            EFI_BROWSER_ACTION_REQUEST *Request);
// A password question's callback: the text of at most Size bytes in a string of the form's package list,
// emptied once the driver has read it, or string id 0 for no text (the user gave up, the check starts again).
EFI_STATUS PasswordCallback(Session &S, EFI_BROWSER_ACTION Action, Statement &Item, const CHAR16 *Text, UINTN Size,
                            EFI_BROWSER_ACTION_REQUEST *Request);

// Shows the session's forms until the user leaves; the error of a form that cannot be drawn ends it.
EFI_STATUS RunSession(Session &S);
// Carries out browser actions on the session (discard, defaults, submit, reset, exit).
EFI_STATUS ExecuteActions(Session &S, UINT32 Action, UINT16 DefaultId);

}  // namespace Browser
