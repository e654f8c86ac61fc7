/*
 * Puts the editors' questions and help text on the screen and waits for the answer. Questions go
 * through the input bar, which holds the prompt and the typed text; a choice is a one-character
 * question repeated until the answer fits. Help bypasses the bar and reads the keyboard directly.
 */
#include <Library/HiiLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "EditorShared.h"

namespace {

constexpr UINTN kSavePromptWidth = 50;

CHAR16 Lower(IN CHAR16 Char) {
  return Char >= u'A' && Char <= u'Z' ? CHAR16(Char - u'A' + u'a') : Char;
}

// Ctrl-W arrives in two forms: as control code 0x17 (W is the 23rd letter) when no modifier is
// reported, or as the letter with Ctrl reported. Any further modifier, Shift included, is refused.
BOOLEAN IsCtrlW(IN CONST EFI_KEY_DATA *Key) {
  const UINT32 State = Key->KeyState.KeyShiftState;
  if ((State & EFI_SHIFT_STATE_VALID) == 0 || State == EFI_SHIFT_STATE_VALID) {
    return Key->Key.UnicodeChar == 0x17;
  }
  const UINT32 Ctrl = EFI_LEFT_CONTROL_PRESSED | EFI_RIGHT_CONTROL_PRESSED;
  return (State & Ctrl) != 0 && (State & ~(Ctrl | EFI_SHIFT_STATE_VALID)) == 0 && Lower(Key->Key.UnicodeChar) == u'w';
}

}  // namespace

EFI_STATUS EditorAskText(IN CONST EDITOR_CONSOLE *Console, IN CONST CHAR16 *Prompt, IN UINTN Size) {
  if (EFI_ERROR(EditorInputBarSetPrompt(Prompt)) || EFI_ERROR(EditorInputBarSetStringSize(Size))) {
    return EFI_OUT_OF_RESOURCES;
  }
  const EFI_STATUS Status = EditorInputBarRun(Console->ScreenSize.Row, Console->ScreenSize.Column);
  // The input bar has painted over the status bar's row, so that row must be drawn again.
  EditorStatusBarSetRefresh();
  return Status;
}

CHAR16 EditorAskChoice(IN CONST EDITOR_CONSOLE *Console, IN CONST CHAR16 *Prompt, IN CONST CHAR16 *Choices) {
  for (;;) {
    if (EFI_ERROR(EditorAskText(Console, Prompt, 1))) {
      // Running out of memory ends here too, so 0 is not proof of ESC.
      return 0;
    }
    // Enter alone gives an empty answer, which matches no choice, and the question is asked again.
    const CHAR16 Answer = Lower(EditorInputBarGetString()[0]);
    for (CONST CHAR16 *Choice = Choices; *Choice != u'\0'; Choice++) {
      if (Answer == *Choice) {
        return Answer;
      }
    }
  }
}

CHAR16 *EditorSavePrompt(IN CONST CHAR16 *FileName) {
  CHAR16 *Prompt = AppendFormattedString(nullptr, u"File to Save: [%s]", FileName);
  if (Prompt != nullptr && StrLen(Prompt) >= kSavePromptWidth) {
    // Overwrites from index 46, ending the text at 50. The lead-in takes 15 characters, so a name
    // of 34 or more is cut to its first 31.
    StrCopyS(Prompt + kSavePromptWidth - 4, 5, u"...]");
  }
  return Prompt;
}

VOID EditorShowHelp(IN CONST EDITOR_CONSOLE *Console, IN CONST EFI_STRING_ID *Lines) {
  for (UINTN Index = 0; Lines[Index] != 0; Index++) {
    CHAR16 *Text = HiiLookupString(gDebug1PackageHandle, Lines[Index], nullptr);
    // A string that cannot be found leaves its row unprinted; later lines keep their places.
    if (Text != nullptr) {
      ShellPrintAt(0, INT32(Index + 1), u"%E%s%N", Text);
      PoolFree(Text);
    }
  }
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *In = Console->TextInputEx;
  for (;;) {
    UINTN Index = 0;
    EFI_EVENT Event = In->WaitForKeyEx;
    EFI_KEY_DATA Key;
    if (!EFI_ERROR(gBS->WaitForEvent(1, &Event, &Index)) && !EFI_ERROR(In->ReadKeyStrokeEx(In, &Key)) &&
        IsCtrlW(&Key)) {
      return;
    }
  }
}
