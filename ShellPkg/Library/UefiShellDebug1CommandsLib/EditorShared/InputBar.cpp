/*
 * Runs a one-line text prompt on the last screen row. Prompt, answer buffer and keyboard are
 * module values, so one question exists at a time. The order is init once, then prompt and size
 * before each run, then fetching the answer; cleanup frees both texts. A run edits the answer
 * buffer in place and restores the cursor position and colours it found.
 */
#include <Library/UefiBootServicesTableLib.h>

#include "EditorShared.h"

namespace {

// Both texts are pool copies owned by this module; the keyboard protocol is only borrowed.
constinit CHAR16 *mPrompt = nullptr;
constinit CHAR16 *mReturnString = nullptr;
constinit UINTN mStringSize = 0;
constinit EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *mTextInEx = nullptr;

// Resets the pointer as well, so a second cleanup or a failed allocation leaves nothing to free
// twice.
VOID FreeIfSet(IN OUT CHAR16 *&Text) {
  if (Text != nullptr) {
    PoolFree(Text);
    Text = nullptr;
  }
}

// Shows the answer after the prompt, its last characters when it is longer than the room left on the row.
VOID PrintInput(IN UINTN LastColumn, IN UINTN LastRow, IN UINTN Typed) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut = gST->ConOut;
  const UINTN PromptLength = StrLen(mPrompt);
  // One column is held back for the cursor. With 80 columns and a prompt of 20 the width is 59;
  // after 70 typed characters the text shows from index 11 and the cursor rests in column 79.
  const UINTN Width = LastColumn > PromptLength + 1 ? LastColumn - (PromptLength + 1) : 0;
  const UINTN Shown = Typed > Width ? Width : Typed;
  ConOut->EnableCursor(ConOut, FALSE);
  ShellPrintAt(INT32(PromptLength), INT32(LastRow - 1), u"%s", mReturnString + Typed - Shown);
  // Blanks the rest of the row, which erases the character a backspace removed.
  for (UINTN Column = Shown; Column < Width; Column++) {
    ShellPrintAt(-1, -1, u" ");
  }
  ConOut->EnableCursor(ConOut, TRUE);
  ConOut->SetCursorPosition(ConOut, PromptLength + Shown, LastRow - 1);
}

// The next key, waiting for it; FALSE when the wait or the read failed.
BOOLEAN ReadKey(OUT EFI_KEY_DATA *Key) {
  UINTN Index = 0;
  EFI_EVENT Event = mTextInEx->WaitForKeyEx;
  if (EFI_ERROR(gBS->WaitForEvent(1, &Event, &Index)) || Index != 0) {
    return FALSE;
  }
  return !EFI_ERROR(mTextInEx->ReadKeyStrokeEx(mTextInEx, Key));
}

}  // namespace

// Drops the old pointers without freeing them, so texts from an earlier use must have gone through
// EditorInputBarCleanup first.
VOID EditorInputBarInit(IN EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *TextInEx) {
  mPrompt = nullptr;
  mReturnString = nullptr;
  mStringSize = 0;
  mTextInEx = TextInEx;
}

VOID EditorInputBarCleanup() {
  FreeIfSet(mPrompt);
  FreeIfSet(mReturnString);
  mStringSize = 0;
}

EFI_STATUS EditorInputBarSetPrompt(IN CONST CHAR16 *Str) {
  FreeIfSet(mPrompt);
  mPrompt = static_cast<CHAR16 *>(PoolAllocCopy(StrSize(Str), Str));
  return mPrompt == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
}

// Discards the previous answer. The extra character holds the terminator, and the zeroed buffer
// reads as an empty answer.
EFI_STATUS EditorInputBarSetStringSize(IN UINTN Size) {
  FreeIfSet(mReturnString);
  mStringSize = Size;
  mReturnString = static_cast<CHAR16 *>(PoolAllocZero((Size + 1) * sizeof(CHAR16)));
  return mReturnString == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
}

// The text stays the module's and is valid until the next EditorInputBarSetStringSize or cleanup;
// NULL when no buffer is set.
CONST CHAR16 *EditorInputBarGetString() {
  return mReturnString;
}

EFI_STATUS EditorInputBarRun(IN UINTN LastRow, IN UINTN LastColumn) {
  // Without both texts this returns the same status as ESC, so callers check the two setters
  // first.
  if (mPrompt == nullptr || mReturnString == nullptr) {
    return EFI_NOT_READY;
  }
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut = gST->ConOut;
  const UINTN Saved = UINTN(ConOut->Mode->Attribute);
  const UINTN SavedColumn = UINTN(ConOut->Mode->CursorColumn);
  const UINTN SavedRow = UINTN(ConOut->Mode->CursorRow);
  ConOut->SetAttribute(ConOut, EditorBarAttribute(Saved));
  EditorBlankRow(LastRow, LastColumn, LastRow);
  ConOut->SetCursorPosition(ConOut, 0, LastRow - 1);
  ShellPrintHiiAt(-1, -1, nullptr, STR_EDIT_LIBINPUTBAR_MAININPUTBAR, gDebug1PackageHandle, mPrompt);
  const BOOLEAN Hidden = StrStr(mPrompt, u"Yes/No") != nullptr;
  if (Hidden) {
    // A hidden prompt echoes nothing, so the cursor returns to its old place before the wait
    // rather than after it.
    ConOut->SetCursorPosition(ConOut, SavedColumn, SavedRow);
    ConOut->SetAttribute(ConOut, Saved);
  }
  UINTN Typed = 0;
  EFI_STATUS Status = EFI_SUCCESS;
  for (BOOLEAN Done = FALSE; !Done;) {
    EFI_KEY_DATA Key;
    // Shift is how capitals and many path characters are typed; other modifiers make no character.
    if (!ReadKey(&Key) || EditorKeyHasCommandModifier(&Key)) {
      continue;
    }
    const CHAR16 Char = Key.Key.UnicodeChar;
    if (Key.Key.ScanCode == SCAN_ESC) {
      Typed = 0;
      Status = EFI_NOT_READY;
      Done = TRUE;
    } else if (Key.Key.ScanCode != SCAN_NULL) {
      // Arrows, function keys and other scan codes are ignored.
      continue;
    } else if (Char == CHAR_LINEFEED || Char == CHAR_CARRIAGE_RETURN) {
      Done = TRUE;
    } else if (Char == CHAR_BACKSPACE) {
      if (Typed > 0) {
        mReturnString[--Typed] = u'\0';
        if (!Hidden) {
          PrintInput(LastColumn, LastRow, Typed);
        }
      }
    } else if (Char >= 0x20 && Char <= 0x7F && Typed < mStringSize) {
      mReturnString[Typed++] = Char;
      mReturnString[Typed] = u'\0';
      if (Hidden) {
        Done = TRUE;
      } else {
        PrintInput(LastColumn, LastRow, Typed);
      }
    }
  }
  // ESC has set Typed to 0, so this also empties whatever was typed before it.
  mReturnString[Typed] = u'\0';
  ConOut->SetCursorPosition(ConOut, SavedColumn, SavedRow);
  ConOut->SetAttribute(ConOut, Saved);
  return Status;
}
