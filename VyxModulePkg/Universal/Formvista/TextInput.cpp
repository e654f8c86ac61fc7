// Texts and passwords typed in the four-line pop-up.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/HiiLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "Display.h"
#include "Engine.h"
#include "FormvistaStrings.h"
#include "Frame.h"

namespace {

// Zeroes a text that held a secret before it is freed.
VOID FreeSecret(CHAR16 *Text, UINTN Characters) {
  if (Text != nullptr) {
    ZeroMem(Text, Characters * sizeof(CHAR16));
    PoolFree(Text);
  }
}

// A one-line editor in a pop-up over the statement area; the text is Buffer (Max characters and a NUL).
EFI_STATUS ReadText(EditContext &Edit, const CHAR16 *Prompt, CHAR16 *Buffer, UINTN Min, UINTN Max, bool Secret) {
  const FormLayout &Layout = *Edit.Layout;
  const UINTN Columns = Layout.Right - Layout.Left;
  UINTN ScreenSize = TextWidth(Prompt) + 1 > Max + 1 ? TextWidth(Prompt) + 1 : Max + 1;
  if (ScreenSize > Columns - 2) {
    ScreenSize = Columns - 2;
  }
  UINTN Length = StrLen(Buffer);
  UINTN Cursor = Length;
  DrawKeyHelp(Edit.Form, Layout, Edit.Statement, true);
  const CHAR16 *const Lines[4] = {u"", Prompt, u" ", u""};
  UINTN Top = 0;
  UINTN Start = 0;
  FourLinePopup(Layout.Left, Layout.Right, Layout.MenuTop - 1, Layout.MenuBottom + 1, ScreenSize, Lines, &Top, &Start);
  const UINTN FieldRow = Top + 2;
  gST->ConOut->EnableCursor(gST->ConOut, TRUE);
  for (;;) {
    CHAR16 Shown[256];
    const UINTN Room = ScreenSize - 1 < 255 ? ScreenSize - 1 : 255;
    const UINTN First = Length > Room ? Length - Room : 0;
    UINTN At = 0;
    for (UINTN Index = First; Index < Length; ++Index) {
      Shown[At++] = Secret ? u'*' : Buffer[Index];
    }
    Shown[At] = 0;
    PrintAt(Start + 2, FieldRow, ATTR_FIELD, Shown, Room);
    SetMem(Shown, sizeof(Shown), 0);
    gST->ConOut->SetCursorPosition(gST->ConOut, Start + 2 + Cursor - First, FieldRow);
    EFI_INPUT_KEY Key{};
    WaitForKey(&Key, nullptr);
    if (Key.ScanCode == SCAN_ESC) {
      gST->ConOut->EnableCursor(gST->ConOut, FALSE);
      return EFI_DEVICE_ERROR;
    }
    if (Key.ScanCode == SCAN_LEFT) {
      Cursor = Cursor > 0 ? Cursor - 1 : 0;
    } else if (Key.ScanCode == SCAN_RIGHT) {
      Cursor = Cursor < Length ? Cursor + 1 : Length;
    } else if (Key.ScanCode == SCAN_DELETE && Cursor < Length) {
      CopyMem(Buffer + Cursor, Buffer + Cursor + 1, (Length - Cursor) * sizeof(CHAR16));
      --Length;
    } else if (Key.UnicodeChar == CHAR_BACKSPACE) {  // at the start it rubs out nothing, and is no character
      if (Cursor > 0) {
        CopyMem(Buffer + Cursor - 1, Buffer + Cursor, (Length - Cursor + 1) * sizeof(CHAR16));
        --Length;
        --Cursor;
      }
    } else if (Key.UnicodeChar == CHAR_ENTER) {
      gST->ConOut->EnableCursor(gST->ConOut, FALSE);
      if (Length < Min) {
        ShowMessage(EngineText(STR_NOT_ENOUGH));
        return EFI_DEVICE_ERROR;
      }
      return EFI_SUCCESS;
    } else if (Key.UnicodeChar != 0 && Length < Max) {  // control characters too, as typed
      CopyMem(Buffer + Cursor + 1, Buffer + Cursor, (Length - Cursor + 1) * sizeof(CHAR16));
      Buffer[Cursor++] = Key.UnicodeChar;
      ++Length;
    }
  }
}

}  // namespace

EFI_STATUS EditText(EditContext &Edit, HII_QUESTION_VALUE *NewValue) {
  const UINT8 *Op = reinterpret_cast<const UINT8 *>(Edit.Statement->OpCode);
  const HII_QUESTION_VALUE &Stored = Edit.Statement->StoredValue;
  // The buffer is sized from both the question and the browser's value, whichever is larger.
  const UINTN Max = Op[14];
  const UINTN Room = (Max > Stored.BufferLen / 2 ? Max : Stored.BufferLen / 2) + 1;
  CHAR16 *Buffer = static_cast<CHAR16 *>(PoolAllocZero(Room * sizeof(CHAR16)));
  if (Buffer == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (Stored.Buffer != nullptr) {
    CopyMem(Buffer, Stored.Buffer, Stored.BufferLen < (Room - 1) * 2 ? Stored.BufferLen : (Room - 1) * 2);
  }
  EFI_STATUS Status = ReadText(Edit, EngineText(STR_TYPE_DATA), Buffer, Op[13], Max, false);
  if (!EFI_ERROR(Status)) {
    NewValue->Type = EFI_IFR_TYPE_STRING;
    NewValue->BufferLen = Stored.BufferLen;
    NewValue->Buffer = static_cast<UINT8 *>(PoolAllocZero(UINTN(Stored.BufferLen) + sizeof(CHAR16)));
    if (NewValue->Buffer == nullptr) {
      Status = EFI_OUT_OF_RESOURCES;
    } else {
      CopyMem(NewValue->Buffer, Buffer, StrLen(Buffer) * 2 < Stored.BufferLen ? StrLen(Buffer) * 2 : Stored.BufferLen);
      // The text also goes into the form's strings, under the id the question had, for drivers that read it
      // there; the browser keeps the id, so edits reuse one.
      NewValue->Value.string = HiiStoreString(Edit.Form->HiiHandle, Stored.Value.string, Buffer);
    }
  }
  PoolFree(Buffer);
  return EFI_ERROR(Status) ? EFI_ABORTED : EFI_SUCCESS;
}

// The driver has taken the password question over and asks nothing more of the engine.
constexpr EFI_STATUS kPasswordHandledByDriver = 0xA000000000000002ULL;

EFI_STATUS EditPassword(EditContext &Edit, HII_QUESTION_VALUE *NewValue) {
  FORM_DISPLAY_STATEMENT *Statement = Edit.Statement;
  CHAR16 Empty[] = u"";
  const EFI_STATUS Set =
      Statement->CheckPassword == nullptr ? EFI_UNSUPPORTED : Statement->CheckPassword(Edit.Form, Statement, Empty);
  if (Set == EFI_UNSUPPORTED) {
    ShowMessage(EngineText(STR_NO_INTERACTIVE));
  }
  if (Set == EFI_UNSUPPORTED || Set == kPasswordHandledByDriver) {
    return EFI_ABORTED;
  }
  const UINT8 *Op = reinterpret_cast<const UINT8 *>(Statement->OpCode);
  const UINTN Min = Read16(Op + 13);
  const UINTN Max = Read16(Op + 15);
  const UINTN Room = Max + 1;
  CHAR16 *Old = static_cast<CHAR16 *>(PoolAllocZero(Room * sizeof(CHAR16)));
  CHAR16 *New = static_cast<CHAR16 *>(PoolAllocZero(Room * sizeof(CHAR16)));
  CHAR16 *Confirm = static_cast<CHAR16 *>(PoolAllocZero(Room * sizeof(CHAR16)));
  EFI_STATUS Status = Old == nullptr || New == nullptr || Confirm == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
  if (!EFI_ERROR(Status) && EFI_ERROR(Set)) {
    // A password is set: the old one first; only a wrong one is "incorrect", other refusals end quietly.
    Status = ReadText(Edit, EngineText(STR_TYPE_PASSWORD), Old, 0, Max, true);
    const EFI_STATUS Checked = EFI_ERROR(Status) ? EFI_SUCCESS : Statement->CheckPassword(Edit.Form, Statement, Old);
    if (Checked == EFI_NOT_READY) {
      ShowMessage(EngineText(STR_INCORRECT_PASSWORD));
    }
    if (EFI_ERROR(Checked)) {
      Status = Checked;
    }
  }
  if (!EFI_ERROR(Status)) {
    Status = ReadText(Edit, EngineText(STR_TYPE_NEW_PASSWORD), New, Min, Max, true);
  }
  if (!EFI_ERROR(Status)) {
    Status = ReadText(Edit, EngineText(STR_CONFIRM_PASSWORD), Confirm, Min, Max, true);
  }
  if (!EFI_ERROR(Status) && StrCompare(New, Confirm) != 0) {
    ShowMessage(EngineText(STR_PASSWORDS_DIFFER));
    Status = EFI_INVALID_PARAMETER;
  }
  if (!EFI_ERROR(Status)) {
    // The new password goes to the browser only, never into the form's strings.
    NewValue->Type = EFI_IFR_TYPE_STRING;
    NewValue->BufferLen = UINT16(Max * sizeof(CHAR16));
    NewValue->Buffer = static_cast<UINT8 *>(PoolAllocZero(Room * sizeof(CHAR16)));
    if (NewValue->Buffer == nullptr) {
      Status = EFI_OUT_OF_RESOURCES;
    } else {
      CopyMem(NewValue->Buffer, New, StrLen(New) * sizeof(CHAR16));
    }
  }
  if (EFI_ERROR(Status)) {
    Statement->CheckPassword(Edit.Form, Statement, nullptr);
  }
  FreeSecret(Old, Room);
  FreeSecret(New, Room);
  FreeSecret(Confirm, Room);
  return EFI_ERROR(Status) ? EFI_ABORTED : EFI_SUCCESS;
}
