/*
 * Shows an optional prompt and waits at the console for an answer, either a fixed choice or a
 * typed line. ShellPromptForAnswer allocates the choice, prints the prompt, lets Ask read keys in
 * the way the kind needs, and then passes the result to the caller or frees it. The result is
 * handed over whatever the status, so a caller that passes Response has to free what it receives
 * even after a failure.
 */
#include <Internal/ShellPool.h>
#include <Library/DebugLib.h>
#include <Library/HiiLib.h>
#include <Library/ShellLib.h>
#include <Library/UefiBootServicesTableLib.h>

namespace {

constexpr CHAR16 kEnter = u'\r';

// Waits for the next key. EFI_ABORTED when Ctrl-C came first (and Checked asked for that test).
EFI_STATUS NextKey(bool Checked, EFI_INPUT_KEY *Key) {
  // The break is tested once, before the wait; one that comes during the wait is noticed only by a
  // later checked call, as the looping kinds make.
  if (Checked && ShellLibCheckExecutionBreak()) {
    return EFI_ABORTED;
  }
  UINTN Index = 0;
  gBS->WaitForEvent(1, &gST->ConIn->WaitForKey, &Index);
  return gST->ConIn->ReadKeyStroke(gST->ConIn, Key);
}

VOID Echo(CHAR16 Char) {
  ShellPrintAt(-1, -1, u"%c", UINTN(Char));
}

// The answer a key gives in the looping kinds; ShellAnswerNone for a key the kind ignores.
SHELL_PROMPT_ANSWER AnswerFor(SHELL_PROMPT_KIND Kind, CHAR16 Char) {
  if (Kind == ShellPromptEnterToContinue) {
    return Char == kEnter ? ShellAnswerContinue : ShellAnswerNone;
  }
  // Setting bit 0x20 folds the case: 'Y' (0x59) becomes 'y' (0x79).
  switch (Char | 0x20) {
    case u'y':
      return ShellAnswerYes;
    case u'n':
      return ShellAnswerNo;
    case u'c':
      return Kind == ShellPromptYesNo ? ShellAnswerNone : ShellAnswerCancel;
    case u'a':
      return Kind == ShellPromptYesNoAllCancel ? ShellAnswerAll : ShellAnswerNone;
    default:
      return ShellAnswerNone;
  }
}

EFI_STATUS AskKeyed(SHELL_PROMPT_KIND Kind, SHELL_PROMPT_ANSWER *Answer) {
  *Answer = ShellAnswerNone;
  while (*Answer == ShellAnswerNone) {
    EFI_INPUT_KEY Key = {};
    const EFI_STATUS Status = NextKey(true, &Key);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    // The kind with "all" echoes only codes 32 to 127, which keeps control keys and keys without a
    // character off the screen; the other kinds echo whatever came.
    if (Kind != ShellPromptYesNoAllCancel || (Key.UnicodeChar >= 32 && Key.UnicodeChar <= 127)) {
      Echo(Key.UnicodeChar);
    }
    *Answer = AnswerFor(Kind, Key.UnicodeChar);
  }
  return EFI_SUCCESS;
}

// *Text starts as NULL to match the Size of 0, and both grow as keys arrive. Enter is echoed but
// not stored.
EFI_STATUS AskText(CHAR16 **Text) {
  UINTN Size = 0;
  for (;;) {
    EFI_INPUT_KEY Key = {};
    const EFI_STATUS Status = NextKey(true, &Key);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    Echo(Key.UnicodeChar);
    if (Key.UnicodeChar == kEnter) {
      return EFI_SUCCESS;
    }
    // Keys without a character, such as the arrows, deliver 0 and are passed over.
    if (Key.UnicodeChar != 0 && ShellStrAppendGrow(Text, &Size, &Key.UnicodeChar, 1) == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
  }
}

EFI_STATUS Ask(SHELL_PROMPT_KIND Kind, SHELL_PROMPT_ANSWER *Answer, CHAR16 **Text) {
  EFI_INPUT_KEY Key = {};
  EFI_STATUS Status = EFI_SUCCESS;
  switch (Kind) {
    case ShellPromptYesNo:
    case ShellPromptYesNoCancel:
    case ShellPromptYesNoAllCancel:
    case ShellPromptEnterToContinue:
      return AskKeyed(Kind, Answer);
    // One key decides, with no break test before it: q or Q quits and any other key continues.
    case ShellPromptQuitContinue:
      Status = NextKey(false, &Key);
      if (EFI_ERROR(Status)) {
        return Status;
      }
      Echo(Key.UnicodeChar);
      *Answer = (Key.UnicodeChar & ~0x20) == u'Q' ? ShellAnswerQuit : ShellAnswerContinue;
      return EFI_SUCCESS;
    case ShellPromptAnyKeyToContinue:
      *Answer = ShellAnswerNone;
      // A key another reader took between the wait and the read is a failed prompt, not a halt.
      Status = NextKey(true, &Key);
      if (!EFI_ERROR(Status)) {
        *Answer = ShellAnswerContinue;
      }
      return Status;
    case ShellPromptFreeText:
      return AskText(Text);
  }
  // Reached only for a value that none of the cases names; where the ASSERT does not stop, the
  // caller gets the error.
  ASSERT(Kind <= ShellPromptAnyKeyToContinue);
  return EFI_UNSUPPORTED;
}

}  // namespace

EFI_STATUS EFIAPI ShellPromptForAnswer(IN SHELL_PROMPT_KIND Kind, IN CONST CHAR16 *Prompt OPTIONAL,
                                       IN OUT VOID **Response OPTIONAL) {
  SHELL_PROMPT_ANSWER *Answer = nullptr;
  if (Kind != ShellPromptFreeText) {
    Answer = static_cast<SHELL_PROMPT_ANSWER *>(PoolAllocZero(sizeof(SHELL_PROMPT_ANSWER)));
    if (Answer == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
  }
  if (Prompt != nullptr) {
    // Prompt goes in as an argument, so format codes in it are not expanded, though colour escapes
    // still act.
    ShellPrintAt(-1, -1, u"%s", Prompt);
  }
  CHAR16 *Text = nullptr;
  const EFI_STATUS Status = Ask(Kind, Answer, &Text);
  VOID *Result = Kind == ShellPromptFreeText ? static_cast<VOID *>(Text) : Answer;
  // Free text ended by Enter as the first key has no buffer: the status is success and *Response
  // keeps its old value, so callers should set it to NULL beforehand. Without Response the prompt
  // serves as a mere pause and the answer is dropped.
  if (Response != nullptr && Result != nullptr) {
    *Response = Result;
  } else {
    ShellFreeIfSet(Result);
  }
  ShellPrintAt(-1, -1, u"\r\n");
  return Status;
}

EFI_STATUS EFIAPI ShellPromptForAnswerHii(IN SHELL_PROMPT_KIND Kind, IN EFI_STRING_ID HiiFormatStringId,
                                          IN EFI_HII_HANDLE HiiFormatHandle, IN OUT VOID **Response OPTIONAL) {
  // If the lookup gives NULL, no prompt is shown but the answer is still awaited.
  CHAR16 *Prompt = HiiLookupString(HiiFormatHandle, HiiFormatStringId, nullptr);
  const EFI_STATUS Status = ShellPromptForAnswer(Kind, Prompt, Response);
  ShellFreeIfSet(Prompt);
  return Status;
}
