/*
 * Keeps one status message and paints it on the last screen row. Two flags decide the work: one
 * asks for a repaint, the other says the text is new. Setting a text or marking the bar only
 * raises a flag; the screen changes at the next refresh, which lowers both. A message thus lasts
 * until the first repaint asked for without a new text.
 */
#include <Library/UefiBootServicesTableLib.h>

#include "EditorShared.h"

namespace {

constinit CHAR16 *mStatusString = nullptr;
constinit BOOLEAN mStatusNeedRefresh = FALSE;
constinit BOOLEAN mStatusStringChanged = FALSE;

// The INS/OVR field and the help key take the last 21 columns.
constexpr UINTN kFieldWidth = 21;

}  // namespace

EFI_STATUS EditorStatusBarInit() {
  mStatusNeedRefresh = TRUE;
  // Forgets the pointer without freeing it, so an earlier text must have been cleaned up before.
  mStatusString = nullptr;
  mStatusStringChanged = FALSE;
  return EditorStatusBarSetString(u"");
}

VOID EditorStatusBarCleanup() {
  if (mStatusString != nullptr) {
    PoolFree(mStatusString);
    mStatusString = nullptr;
  }
}

EFI_STATUS EditorStatusBarSetString(IN CONST CHAR16 *Text) {
  mStatusStringChanged = TRUE;
  // The old text is freed before the new one is copied, so Text must not be the pointer
  // EditorStatusBarGetString returned.
  EditorStatusBarCleanup();
  mStatusString = static_cast<CHAR16 *>(PoolAllocCopy(StrSize(Text), Text));
  return mStatusString == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
}

VOID EditorStatusBarSetRefresh() {
  mStatusNeedRefresh = TRUE;
}

CONST CHAR16 *EditorStatusBarGetString() {
  return mStatusString;
}

EFI_STATUS EditorStatusBarRefresh(IN UINTN LastRow, IN UINTN LastCol, IN UINTN FileRow, IN UINTN FileCol,
                                  IN BOOLEAN InsertMode) {
  // After "Saved" has been painted both flags are down; a later EditorStatusBarSetRefresh arrives
  // here with no new text and empties the message.
  if (mStatusNeedRefresh && !mStatusStringChanged) {
    if (EFI_ERROR(EditorStatusBarSetString(u""))) {
      return EFI_OUT_OF_RESOURCES;
    }
  }
  if (!mStatusNeedRefresh && !mStatusStringChanged) {
    return EFI_SUCCESS;
  }
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut = gST->ConOut;
  const UINTN Saved = UINTN(ConOut->Mode->Attribute);
  ConOut->EnableCursor(ConOut, FALSE);
  ConOut->SetAttribute(ConOut, EditorBarAttribute(Saved));
  EditorBlankRow(LastRow, LastCol, LastRow);
  // A long text is cut where the field begins, so that it never wraps into the bottom-right cell.
  CHAR16 *Line = nullptr;
  if (FileRow == UINTN(-1) || FileCol == UINTN(-1)) {
    Line = AppendFormattedString(nullptr, u"  %s", mStatusString != nullptr ? mStatusString : u"");
  } else {
    Line = AppendFormattedString(nullptr, u" %d,%d       %s", FileRow, FileCol,
                                 mStatusString != nullptr ? mStatusString : u"");
  }
  if (Line != nullptr) {
    // With 80 columns the room is 59 characters, and the field starts at column 59. Its 20
    // characters end at column 78, leaving the last cell untouched.
    const UINTN Room = LastCol > kFieldWidth ? LastCol - kFieldWidth : 0;
    if (StrLen(Line) > Room) {
      Line[Room] = u'\0';
    }
    ShellPrintAt(0, INT32(LastRow - 1), u"%s", Line);
    PoolFree(Line);
  }
  ShellPrintAt(INT32(LastCol - kFieldWidth), INT32(LastRow - 1), u"|%s|   Help: Ctrl-E", InsertMode ? u"INS" : u"OVR");
  ConOut->SetAttribute(ConOut, Saved);
  ConOut->EnableCursor(ConOut, TRUE);
  // Lowered even when the line could not be built, so a failed paint is not retried until the bar
  // is marked or set again.
  mStatusNeedRefresh = FALSE;
  mStatusStringChanged = FALSE;
  return Line == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
}
