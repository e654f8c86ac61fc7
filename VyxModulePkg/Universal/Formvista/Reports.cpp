/*
 * Builds the text of a yes-or-no question and of status messages, shows them as dialogs and turns
 * the key pressed into an answer. A hot key's action bits become one sentence, and the dialog
 * returns until it is accepted or refused. A status report picks its message from the check
 * op-code, the caller's text or a table, in that order, then asks for a decision, runs a timed
 * warning or shows a plain message. The timed warning shares one state record between a timer
 * callback, which draws, and a waiting loop, which reads keys.
 */
#include "Reports.h"

#include <Library/BaseLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "Display.h"
#include "Engine.h"
#include "FormvistaStrings.h"

namespace {

// The confirmation text of a hot key's action: "Save configuration changes and exit?".
VOID ConfirmText(UINT32 Action, CHAR16 *Text, UINTN Size) {
  // The table's order is the order in the sentence. Submit with exit takes STR_SAVE_TEXT, STR_AND,
  // STR_EXIT_TEXT_LOWER and then the question mark.
  struct Part {
    UINT32 Bit;
    EFI_STRING_ID First, Later;
  };
  static constexpr Part kParts[] = {{BROWSER_ACTION_DISCARD, STR_DISCARD_TEXT, STR_DISCARD_TEXT},
                                    {BROWSER_ACTION_DEFAULT, STR_DEFAULT_TEXT, STR_DEFAULT_TEXT_LOWER},
                                    {BROWSER_ACTION_SUBMIT, STR_SAVE_TEXT, STR_SAVE_TEXT_LOWER},
                                    {BROWSER_ACTION_RESET, STR_RESET_TEXT, STR_RESET_TEXT_LOWER},
                                    {BROWSER_ACTION_EXIT, STR_EXIT_TEXT, STR_EXIT_TEXT_LOWER}};
  // Has to be empty at the start: the loop tells the first action from later ones by whether Text
  // holds anything.
  Text[0] = 0;
  for (const Part &Each : kParts) {
    if ((Action & Each.Bit) == 0) {
      continue;
    }
    if (Text[0] != 0) {
      StrAppendS(Text, Size, EngineText(STR_AND));
    }
    StrAppendS(Text, Size, EngineText(Text[0] == 0 ? Each.First : Each.Later));
  }
  StrAppendS(Text, Size, EngineText(STR_QUESTION_MARK));
}

}  // namespace

// Keys other than yes, no and Esc bring the dialog up again. The array length passed on counts
// characters, not bytes.
bool ConfirmHotKey(UINT32 Action) {
  CHAR16 Text[160];
  ConfirmText(Action, Text, 160);
  const CHAR16 *Lines[] = {EngineText(STR_EMPTY), Text, EngineText(STR_CONFIRM_KEYS), EngineText(STR_EMPTY)};
  for (;;) {
    EFI_INPUT_KEY Key{};
    CreateDialog(&Key, Lines, 4);
    if ((Key.UnicodeChar | 0x20) == (EngineText(STR_Y_KEY)[0] | 0x20)) {
      return true;
    }
    if ((Key.UnicodeChar | 0x20) == (EngineText(STR_N_KEY)[0] | 0x20) || Key.ScanCode == SCAN_ESC) {
      return false;
    }
  }
}

namespace {

// A warning's count-down: the dialog with the seconds left each second, then the wait event ends the wait.
struct CountDown {
  // Signalled by the tick when the time is up, which wakes RunCountDown.
  EFI_EVENT Wait;
  EFI_EVENT Timer;
  UINTN Remaining;
  const CHAR16 *Message;
  // Set once the tick has closed its own timer, so that RunCountDown does not close it a second
  // time.
  bool TimerClosed;
};

// An EVT_NOTIFY_WAIT event must be created with a notify function, though here SignalEvent does
// all the work.
VOID EFIAPI NothingToDo(IN EFI_EVENT, IN VOID *) {}

VOID EFIAPI CountDownTick(IN EFI_EVENT Event, IN VOID *Context) {
  CountDown *State = static_cast<CountDown *>(Context);
  // Zero is reached one tick after "1" was shown, so the last second also gets its full time.
  if (State->Remaining == 0) {
    gBS->CloseEvent(Event);
    State->TimerClosed = true;
    gBS->SignalEvent(State->Wait);
    return;
  }
  CHAR16 Seconds[24];
  // Prints the number before lowering it. A count of 3 shows 3, 2 and 1, and the fourth tick ends
  // the wait.
  UnicodeFormat(Seconds, sizeof(Seconds), u"%d", State->Remaining--);
  const CHAR16 *Lines[] = {EngineText(STR_EMPTY), State->Message, EngineText(STR_PRESS_ENTER), EngineText(STR_EMPTY),
                           Seconds};
  CreateDialog(nullptr, Lines, 5);
}

// Returns on Enter or when the time is up. If an event cannot be created it returns at once,
// without a dialog. State lives on this stack frame, so the timer has to be closed before
// returning.
VOID RunCountDown(const CHAR16 *Message, UINTN Seconds) {
  CountDown State{nullptr, nullptr, Seconds, Message, false};
  if (EFI_ERROR(gBS->CreateEvent(EVT_NOTIFY_WAIT, TPL_CALLBACK, NothingToDo, nullptr, &State.Wait))) {
    return;
  }
  if (EFI_ERROR(gBS->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountDownTick, &State, &State.Timer))) {
    gBS->CloseEvent(State.Wait);
    return;
  }
  // Makes the first tick come at once instead of after a second.
  gBS->SignalEvent(State.Timer);
  // The period is in units of 100 ns, so 10,000,000 is one second.
  gBS->SetTimer(State.Timer, TimerPeriodic, 10000000);
  for (;;) {
    EFI_INPUT_KEY Key{};
    if (!EFI_ERROR(gST->ConIn->ReadKeyStroke(gST->ConIn, &Key))) {
      if (Key.UnicodeChar == CHAR_ENTER) {
        break;
      }
      // Other keys are dropped, and pending ones are read out before waiting again.
      continue;
    }
    // The order matters: index 0 is the end of the count-down, index 1 a key to read.
    EFI_EVENT Events[] = {State.Wait, gST->ConIn->WaitForKey};
    UINTN Index = 0;
    if (EFI_ERROR(gBS->WaitForEvent(2, Events, &Index)) || Index == 0) {
      break;
    }
  }
  gBS->CloseEvent(State.Wait);
  if (!State.TimerClosed) {
    gBS->CloseEvent(State.Timer);
  }
}

}  // namespace

// On success Input->Action is either discard or go back to the form. The one failure is a warning
// status without a matching op-code.
EFI_STATUS ReportStatus(FORM_DISPLAY_FORM_DATA *Form, FORM_DISPLAY_USER_INPUT *Input) {
  struct Report {
    UINT32 Status;
    EFI_STRING_ID Text;
  };
  static constexpr Report kReports[] = {{BROWSER_SUBMIT_FAIL, STR_SAVE_FAILED},
                                        {BROWSER_FORM_NOT_FOUND, STR_FORM_NOT_FOUND},
                                        {BROWSER_FORM_SUPPRESS, STR_FORM_SUPPRESSED},
                                        {BROWSER_PROTOCOL_NOT_FOUND, STR_DEVICE_PATH_FAIL},
                                        {BROWSER_SUBMIT_FAIL_NO_SUBMIT_IF, STR_NO_SUBMIT_IF},
                                        {BROWSER_RECONNECT_REQUIRED, STR_RECONNECT_REQUIRED},
                                        {BROWSER_RECONNECT_FAIL, STR_RECONNECT_FAIL},
                                        {BROWSER_RECONNECT_SAVE_CHANGES, STR_RECONNECT_CONFIRM}};
  // The text of the check op-code that caused the report, when the status is of its kind.
  const UINT8 *Op = Form->HighlightedStatement == nullptr
                        ? nullptr
                        : reinterpret_cast<const UINT8 *>(Form->HighlightedStatement->OpCode);
  // The low seven bits of an op-code's second byte are its length and the top bit is its scope
  // flag: 0x86 means 6 bytes.
  const UINTN Length = Op == nullptr ? 0 : Op[1] & 0x7F;
  // Kind stays 0 for an op-code too short for the fields read below: the string id at byte 2 and,
  // for a warning, the timeout at byte 4. A null Op has length 0, so Op[0] is not read.
  const UINT8 Kind =
      Length < sizeof(EFI_IFR_NO_SUBMIT_IF) || (Op[0] == EFI_IFR_WARNING_IF_OP && Length < sizeof(EFI_IFR_WARNING_IF))
          ? 0
          : Op[0];
  const bool OpText = (Form->ReportStatus == BROWSER_WARNING_IF && Kind == EFI_IFR_WARNING_IF_OP) ||
                      (Form->ReportStatus == BROWSER_NO_SUBMIT_IF && Kind == EFI_IFR_NO_SUBMIT_IF_OP) ||
                      (Form->ReportStatus == BROWSER_INCONSISTENT_IF && Kind == EFI_IFR_INCONSISTENT_IF_OP);
  if (Form->ReportStatus == BROWSER_WARNING_IF && !OpText) {
    return EFI_INVALID_PARAMETER;  // a warning names its op-code
  }
  CHAR16 *Owned = OpText ? LookupFormString(Form, Read16(Op + 2)) : nullptr;
  // The op-code's own text comes first, then the browser's text. The table and the general error
  // text are used only while Message is still null.
  const CHAR16 *Message = Owned != nullptr ? Owned : Form->ReportText;
  for (const Report &Each : kReports) {
    if (Message == nullptr && Each.Status == Form->ReportStatus) {
      Message = EngineText(Each.Text);
    }
  }
  if (Message == nullptr) {
    Message = EngineText(STR_BROWSER_ERROR);
  }
  // Statuses that ask for a decision: their prompt, the key that discards and the key that goes back.
  struct Decision {
    UINT32 Status;
    EFI_STRING_ID Prompt, Discard, Back;
  };
  static constexpr Decision kDecisions[] = {
      {BROWSER_SUBMIT_FAIL, STR_DISCARD_OR_GOTO, STR_D_KEY, STR_G_KEY},
      {BROWSER_SUBMIT_FAIL_NO_SUBMIT_IF, STR_DISCARD_OR_CHECK, STR_D_KEY, STR_C_KEY},
      {BROWSER_RECONNECT_SAVE_CHANGES, STR_SAVE_OR_DISCARD, STR_N_KEY, STR_Y_KEY}};
  // Stays null for a status that needs no decision.
  const Decision *Asked = nullptr;
  for (const Decision &Each : kDecisions) {
    Asked = Each.Status == Form->ReportStatus ? &Each : Asked;
  }
  if (Asked != nullptr) {
    const CHAR16 *Lines[] = {EngineText(STR_EMPTY), Message, EngineText(Asked->Prompt), EngineText(STR_EMPTY)};
    // Only the two keys offered end this loop; Esc does not.
    for (;;) {
      EFI_INPUT_KEY Key{};
      CreateDialog(&Key, Lines, 4);
      if ((Key.UnicodeChar | 0x20) == (EngineText(Asked->Discard)[0] | 0x20)) {
        Input->Action = BROWSER_ACTION_DISCARD;
        break;
      }
      if ((Key.UnicodeChar | 0x20) == (EngineText(Asked->Back)[0] | 0x20)) {
        Input->Action = BROWSER_ACTION_GOTO;
        break;
      }
    }
  } else if (OpText && Kind == EFI_IFR_WARNING_IF_OP && Op[4] != 0) {
    // OpText guarantees that byte 4 is within the op-code. A timeout of 0 takes the plain message
    // below instead.
    RunCountDown(Message, Op[4]);
    Input->Action = BROWSER_ACTION_GOTO;
  } else {
    ShowMessage(Message);
    Input->Action = BROWSER_ACTION_GOTO;
  }
  // Message may point to this text, so it is freed after the dialogs.
  if (Owned != nullptr) {
    PoolFree(Owned);
  }
  return EFI_SUCCESS;
}
