/*
 * Runs one session of the text editor for the shell: it checks the arguments, makes sure there is
 * a current directory, sets the editor up, reads the first file and hands control to the key loop.
 * The session works on the shared mEditFileBuffer, so set-up comes before any buffer call and
 * clean-up after the last one. Errors within a session are printed, while the command itself still
 * ends with SHELL_SUCCESS.
 */
#include <Internal/ShellPool.h>
#include <Library/UefiBootServicesTableLib.h>

#include "TextEditor.h"

namespace {

constexpr SHELL_FLAG_ITEM kEditFlags[] = {{nullptr, ShellFlagPlain}};

// Without a current directory the first entry of "path" (after its ".;") gives one: its volume's root.
VOID CurrentDirectoryFromPath() {
  if (gShellProtocolInstance->GetCurDir(nullptr) != nullptr) {
    return;
  }
  CONST CHAR16 *Path = ShellLibGetEnv(u"path");
  if (Path == nullptr || StrLen(Path) <= 3) {
    return;
  }
  // Three characters are skipped: from ".\;FS0:\efi\tools;FS1:\" this leaves
  // "FS0:\efi\tools;FS1:\", which the two loops cut to "FS0:\efi\tools" and then "FS0:\".
  CHAR16 *Directory = ShellCopyText(Path + 3);
  if (Directory == nullptr) {
    return;
  }
  for (CHAR16 *Cursor = Directory; *Cursor != u'\0'; Cursor++) {
    if (*Cursor == u';') {
      *Cursor = u'\0';
      break;
    }
  }
  for (CHAR16 *Cursor = Directory; *Cursor != u'\0'; Cursor++) {
    if (*Cursor == u'\\') {
      Cursor[1] = u'\0';
      break;
    }
  }
  gShellProtocolInstance->SetCurDir(nullptr, Directory);
  PoolFree(Directory);
}

SHELL_STATUS RunEditor(IN CONST CHAR16 *FileName OPTIONAL) {
  EFI_STATUS Status = EditMainEditorInit();
  if (EFI_ERROR(Status)) {
    EditMainEditorCleanup();
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut = gST->ConOut;
    ConOut->ClearScreen(ConOut);
    ConOut->EnableCursor(ConOut, TRUE);
    ShellPrintHiiAt(-1, -1, nullptr, STR_EDIT_INIT_FAILED, gDebug1PackageHandle);
    return SHELL_SUCCESS;
  }
  EditBufferBackup();
  // Without the name asked for, the editor would open and save the new file's name instead.
  Status = FileName != nullptr ? EditBufferSetFileName(FileName) : EFI_SUCCESS;
  // The name is taken from the buffer, so that a name asked for and one the buffer already had go
  // the same way.
  CHAR16 *Name = EFI_ERROR(Status) ? nullptr : ShellCopyText(mEditFileBuffer.FileName);
  if (!EFI_ERROR(Status)) {
    Status = Name == nullptr ? EFI_OUT_OF_RESOURCES : EditBufferRead(Name, FALSE);
  }
  ShellFreeIfSet(Name);
  if (!EFI_ERROR(Status)) {
    EditMainRefresh();
    Status = EditMainEditorKeyInput();
  }
  // The status text is copied before the clean-up, because it is printed after it.
  CHAR16 *Report = nullptr;
  if (Status != EFI_OUT_OF_RESOURCES && EditorStatusBarGetString() != nullptr) {
    Report = ShellCopyText(EditorStatusBarGetString());
  }
  EditMainEditorCleanup();
  if (Status == EFI_OUT_OF_RESOURCES) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_OUT_MEM, gDebug1PackageHandle, u"edit");
  } else if (EFI_ERROR(Status)) {
    if (Report != nullptr && Report[0] != u'\0') {
      ShellPrintHiiAt(-1, -1, nullptr, STR_EDIT_ERROR, gDebug1PackageHandle, Report);
    } else {
      ShellPrintHiiAt(-1, -1, nullptr, STR_EDIT_ERROR_UNKNOWN, gDebug1PackageHandle);
    }
  }
  ShellFreeIfSet(Report);
  return SHELL_SUCCESS;
}

}  // namespace

SHELL_STATUS EFIAPI EditCommandHandler(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Debug1WithArguments(u"edit", kEditFlags, FALSE, [](SHELL_ARG_PACKAGE *Package) {
    // Position 1 is the file name, so at most two positions are accepted.
    if (ShellArgsCountPositional(Package) > 2) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_TOO_MANY, gDebug1PackageHandle, u"edit");
      return SHELL_INVALID_PARAMETER;
    }
    CurrentDirectoryFromPath();
    return RunEditor(ShellArgsGetPositional(Package, 1));
  });
}
