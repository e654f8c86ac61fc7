/*
 * Draws the editors' title row. What it keeps between calls is a pool copy of the prompt in
 * mTitle: EditorTitleBarInit makes it, EditorTitleBarRefresh prints it and EditorTitleBarCleanup
 * frees it. A refresh starts the prompt at column 0 of row 0 and lets each later piece follow at
 * the cursor, so the order of the print calls is the layout.
 */
#include <Library/UefiBootServicesTableLib.h>

#include "EditorShared.h"

namespace {

constinit CHAR16 *mTitle = nullptr;

// Names longer than this are cut to their first 17 characters and "...".
constexpr UINTN kNameField = 20;
constexpr UINTN kNameShown = 17;

// The part of Name after its last '\'.
CONST CHAR16 *LastComponent(IN CONST CHAR16 *Name) {
  CONST CHAR16 *Last = Name;
  for (CONST CHAR16 *Cursor = Name; *Cursor != u'\0'; Cursor++) {
    if (*Cursor == u'\\') {
      Last = Cursor + 1;
    }
  }
  return Last;
}

VOID PrintName(IN CONST CHAR16 *Name) {
  const UINTN Length = StrLen(Name);
  // Both branches fill 23 columns, so what follows does not shift with the name: 17 characters, 3
  // dots and 3 spaces when cut; for "a.txt", 5 characters, 3 spaces and 15 more from the loop.
  if (Length > kNameField) {
    CHAR16 Shown[kNameShown + 1];
    StrnCopyS(Shown, kNameShown + 1, Name, kNameShown);
    ShellPrintAt(-1, -1, u"%s...   ", Shown);
    return;
  }
  ShellPrintAt(-1, -1, u"%s   ", Name);
  for (UINTN Filled = Length; Filled < kNameField; Filled++) {
    ShellPrintAt(-1, -1, u" ");
  }
}

}  // namespace

EFI_STATUS EditorTitleBarInit(IN CONST CHAR16 *Prompt) {
  // Frees the title of an earlier call, which would otherwise leak when mTitle is overwritten.
  EditorTitleBarCleanup();
  mTitle = static_cast<CHAR16 *>(PoolAllocCopy(StrSize(Prompt), Prompt));
  return mTitle == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
}

VOID EditorTitleBarCleanup() {
  if (mTitle != nullptr) {
    PoolFree(mTitle);
    mTitle = nullptr;
  }
}

VOID EditorTitleBarRefresh(IN CONST CHAR16 *FileName OPTIONAL, IN EDIT_FILE_TYPE FileType, IN BOOLEAN ReadOnly,
                           IN BOOLEAN Modified, IN UINTN LastCol, IN UINTN LastRow, IN UINTN Offset, IN UINTN Size) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut = gST->ConOut;
  // Kept so that the last statement can put the screen's colours back.
  const UINTN Saved = UINTN(ConOut->Mode->Attribute);
  ConOut->SetAttribute(ConOut, EditorTitleAttribute(Saved));
  EditorBlankRow(1, LastCol, LastRow);
  if (mTitle != nullptr) {
    ShellPrintAt(0, 0, u"%s ", mTitle);
  }
  if (FileName != nullptr) {
    PrintName(LastComponent(FileName));
    switch (FileType) {
      case FileTypeAscii:
      case FileTypeUnicode:
        ShellPrintAt(-1, -1, FileType == FileTypeAscii ? u"     ASCII     " : u"     UNICODE   ");
        ShellPrintAt(-1, -1, ReadOnly ? u"ReadOnly   " : u"           ");
        break;
      case FileTypeDiskBuffer:
      case FileTypeMemBuffer:
        ShellPrintAt(-1, -1, u"Offset %X | Size %X", Offset, Size);
        break;
      default:
        break;
    }
    if (Modified) {
      ShellPrintAt(-1, -1, u"Modified");
    }
  }
  ConOut->SetAttribute(ConOut, Saved);
}
