/*
 * Creates the directories named on the command line, along with their missing parents. A name that
 * already opens as a directory is reported and skipped while the names after it are still tried. A
 * failed creation or allocation ends the command at once, and directories made before it stay.
 */
#include "Level2Commands.h"

namespace {

constexpr CONST CHAR16 *kMkdir = u"mkdir";

BOOLEAN AlreadyThere(CONST CHAR16 *Name) {
  SHELL_FILE_HANDLE Handle = nullptr;
  if (EFI_ERROR(ShellLibOpenFileByName(Name, &Handle, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE, EFI_FILE_DIRECTORY))) {
    return FALSE;
  }
  ShellLibCloseFile(&Handle);
  return TRUE;
}

// Opens Path as a directory, or creates it when it does not open.
EFI_STATUS MakeOne(CONST CHAR16 *Path) {
  SHELL_FILE_HANDLE Handle = nullptr;
  EFI_STATUS Status = ShellLibOpenFileByName(Path, &Handle, EFI_FILE_MODE_READ, EFI_FILE_DIRECTORY);
  if (EFI_ERROR(Status)) {
    Status = ShellLibCreateDirectory(Path, &Handle);
  }
  if (!EFI_ERROR(Status)) {
    ShellLibCloseFile(&Handle);
  }
  return Status;
}

// Every directory on the way first, then the whole path.
EFI_STATUS MakeWithParents(CHAR16 *Path) {
  // The first character is skipped so that a leading '\' is not taken for a parent of its own. An
  // empty path starts on its terminator, so the loop does not run.
  for (CHAR16 *Cursor = Path + (Path[0] == u'\0' ? 0 : 1); *Cursor != u'\0'; ++Cursor) {
    if (*Cursor != u'\\') {
      continue;
    }
    const CHAR16 After = Cursor[1];
    // The cut falls after the '\', so "fs0:\a\b" is tried as "fs0:\", then "fs0:\a\", and after
    // the loop as a whole. The saved character goes back before the status is looked at.
    Cursor[1] = u'\0';
    const EFI_STATUS Status = MakeOne(Path);
    Cursor[1] = After;
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  return MakeOne(Path);
}

}  // namespace

SHELL_STATUS EFIAPI ShellCommandRunMkdir(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Level2WithArguments(kMkdir, kLevel2NoFlags, [](SHELL_ARG_PACKAGE *Package) {
    if (ShellArgsGetPositional(Package, 1) == nullptr) {
      Level2Print(STR_GEN_TOO_FEW, kMkdir);
      return SHELL_INVALID_PARAMETER;
    }
    SHELL_STATUS Status = SHELL_SUCCESS;
    for (UINTN Position = 1; CONST CHAR16 *Name = ShellArgsGetPositional(Package, Position); ++Position) {
      if (AlreadyThere(Name)) {
        Level2Print(STR_MKDIR_ALREADY, Name);
        Status = SHELL_INVALID_PARAMETER;
        continue;
      }
      CHAR16 *Path = ShellCopyText(Name);
      if (Path == nullptr) {
        return SHELL_OUT_OF_RESOURCES;
      }
      const EFI_STATUS Made = MakeWithParents(ShellPathCleanUp(Path));
      // The pointer from ShellCopyText is the one freed, whatever the clean-up returned.
      PoolFree(Path);
      if (EFI_ERROR(Made)) {
        Level2Print(STR_MKDIR_CREATE_FAIL, Name);
        return SHELL_ACCESS_DENIED;
      }
    }
    return Status;
  });
}
